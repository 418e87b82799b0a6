// The EEPROM word operations: each a complete exchange that starts and ends
// with CS low.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "vxprog/idwriter.h"
#include "vxprog/opcodes.h"

namespace vx {
namespace {
constexpr std::uint8_t CS = idwriter::cs, SK = idwriter::sk, DO = idwriter::data_out;
// The ready poll is a count of status reads; at 1 us a read it spans 10 ms.
constexpr int ready_poll_limit = 10000;

void read_words(std::uint32_t* low_words, std::uint32_t* high_words) {
    words_open();
    for (j = 0; j < 22; ++j) word_read(j, low_words[j]);
    for (j = 22; j < 60; ++j) word_read(j, high_words[j - 22]);
    words_close();
}
}  // namespace

// CS stays low 50 ms before the first command, so that a chip left in the
// middle of a command by an earlier exchange has seen CS low long enough.
void words_open() {
    no_chip = 0;
    line_low(CS);
    delay(50);
}

void words_close() {
    line_low(CS);
    delay(1);
    samples_due();
}

constinit std::uint32_t write_check = 0;
constinit std::int16_t write_timeout = 0;
constinit std::uint16_t timeout_word = 0;
constinit std::uint32_t verify_image[60] = {};

void words_reset() {
    write_check = 0;
    write_timeout = 0;
    timeout_word = 0;
    for (auto& w : verify_image) w = 0;
    i = 0;
    j = 0;
    no_chip = 0;
    lock_first = 0;
    lock_second = 0;
    for (auto& w : lock_again) w = 0;
    lock_unsure = 0;
    lock_near = 0;
}

int eeprd() {
    read_words(eeprom, eeprom1);
    return 2;
}

int eepverify() {
    read_words(verify_image, verify_image + 22);
    return 2;
}

int check_pager() {
    words_open();
    for (j = 19; j <= 21; ++j) {
        pager[j] = 0;
        word_read(j, pager[j]);
    }
    words_close();
    return 2;
}

int checkwrite() {
    write_check = 0;
    words_open();
    word_read(17, write_check);
    words_close();
    return 2;
}

// The chip starts its timed write when CS falls after the sixteenth data bit;
// with CS high again it shows busy (DO 0) until the cycle is over. False when
// the ready poll ran out; CS and SK are then low.
bool word_write(std::uint16_t word, std::uint32_t slot) {
    command_frame(opcodes::command(opcodes::op_write, word));
    for (int k = 0; k < 16; ++k) {
        if (slot & (0x8000u >> k))
            send1();
        else
            send0();
    }
    line_low(CS);
    line_low(SK);
    delay(1);
    line_high(CS);
    // Ready is two reads in a row that show it: one flip among the busy
    // reads on a noisy DO would otherwise end the poll while the chip is
    // still writing, and the chip ignores the next WRITE. The limit counts
    // the reads that may find the bit first; the read that confirms a bit
    // first seen on the last of them comes on top.
    int cc = 0;
    bool seen = false;
    for (;;) {
        if (++cc > ready_poll_limit && !seen) {
            line_low(CS);
            line_low(SK);
            return false;
        }
        const bool ready = (inportb(lptstat) & DO) != 0;
        if (ready && seen) break;
        seen = ready;
    }
    line_low(CS);
    delay(1);
    return true;
}

// A poll that runs out stops the write there: the words after it are not
// sent, and neither is EWDS.
int eepwr() {
    write_timeout = 0;
    timeout_word = 0;
    wenp();
    for (j = 0; j < 60; ++j) {
        if (!word_write(j, j < 22 ? eeprom[j] : eeprom1[j - 22])) {
            write_timeout = 1;
            timeout_word = j;
            return 2;
        }
    }
    wdsp();
    line_low(CS);
    line_low(SK);
    return 2;
}

}  // namespace vx
