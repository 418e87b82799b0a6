// TEMPORARY until the system's screen-less cores land.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/machine.h"
#include "vxprog/conio.h"
#include "vxprog/idwriter.h"

namespace vx {
std::uint16_t probe_port() {
    try {
        port_detect();
    } catch (const platform::ProcessExit&) {
        return 0;
    }
    return lptdata;
}
void start_lines() {
    lptstat = static_cast<std::uint16_t>(lptdata + 1);
    outportb(0x21, static_cast<std::uint8_t>(inportb(0x21) | 0x80));
    line_low(idwriter::cs);
    line_low(idwriter::di);
    line_low(idwriter::sk);
    line_high(idwriter::supply6);
    line_high(idwriter::supply7);
}
void release_lines() {
    outportb(0x21, static_cast<std::uint8_t>(inportb(0x21) & ~0x80));
    line_low(idwriter::cs);
    line_low(idwriter::sk);
    line_low(idwriter::supply6);
    line_low(idwriter::supply7);
}
void words_open() {
    line_low(idwriter::cs);
    delay(50);
}
void words_close() {
    line_low(idwriter::cs);
    delay(1);
}
bool chip_seen() { return true; }
}  // namespace vx
namespace vx {
std::uint32_t code_of_text(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    const bool negative = *text == '-';
    if (negative) ++text;
    std::int32_t v = 0;
    while (*text >= '0' && *text <= '9') v = v * 10 + (*text++ - '0');
    return static_cast<std::uint32_t>(negative ? -v : v);
}
}  // namespace vx
