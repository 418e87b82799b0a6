// Line signalling: CS, SK and DI on the data register, DO on the status
// register. Every change is a read of the data register, one bit changed and
// a write back, so the other lines (the probe loop, the pager supply) keep
// their levels.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "vxprog/idwriter.h"
#include "vxprog/opcodes.h"

namespace vx {
namespace {
constexpr std::uint8_t DI = idwriter::di, CS = idwriter::cs, SK = idwriter::sk;
constexpr std::uint8_t DO = idwriter::data_out;
}  // namespace

constinit std::uint16_t i = 0;
constinit std::uint16_t j = 0;
constinit std::uint32_t no_chip = 0;

void line_high(std::uint8_t mask) { outportb(lptdata, static_cast<std::uint8_t>(inportb(lptdata) | mask)); }
void line_low(std::uint8_t mask) { outportb(lptdata, static_cast<std::uint8_t>(inportb(lptdata) & ~mask)); }

// DI changes while SK is still high from the bit before; the chip takes it on
// the rising edge 1 ms later.
void send1() {
    line_high(DI);
    line_low(SK);
    delay(1);
    line_high(SK);
    delay(1);
}

void send0() {
    line_low(DI);
    line_low(SK);
    delay(1);
    line_high(SK);
    delay(1);
}

// The start bit is the first rising SK with CS high: no clock comes before it.
void command_frame(std::uint16_t command) {
    line_high(CS);
    delay(1);
    for (i = 0; i < opcodes::command_bits; ++i) {
        if (command & (opcodes::start_bit >> i))
            send1();
        else
            send0();
    }
}

// The chip answers a READ with a dummy 0 on the last address bit and then
// D15 first, each bit on a rising SK; DO is sampled 1 ms after that edge,
// the dummy bit too, while SK is still high from the last address bit. DO
// that nothing drives reads 1: no chip answered. Straight after the edge a
// chip has not yet driven DO, so the sample must not come earlier. Nothing
// here looks at a sample: they land at the due point, which a cable that
// clocks the lines itself reaches only once it has sent the whole run.
void word_read(std::uint16_t word, std::uint32_t& slot, std::uint32_t& dummy) {
    command_frame(opcodes::command(opcodes::op_read, word));
    sample_bit(lptstat, DO, dummy, 1);
    slot = 0;
    line_low(SK);
    delay(1);
    for (i = 0; i < 16; ++i) {
        line_high(SK);
        delay(1);
        sample_bit(lptstat, DO, slot, 0x8000u >> i);
        line_low(SK);
        delay(1);
    }
    line_low(CS);
    delay(1);
}

void word_read(std::uint16_t word, std::uint32_t& slot) { word_read(word, slot, no_chip); }

void wenp() {
    command_frame(opcodes::command(opcodes::op_misc, opcodes::addr_ewen));
    line_low(CS);
    delay(1);
}

void wdsp() {
    command_frame(opcodes::command(opcodes::op_misc, opcodes::addr_ewds));
    line_low(CS);
    delay(1);
}

}  // namespace vx
