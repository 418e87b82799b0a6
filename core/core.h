// Programmer core: start-up, the adapter probe, the way out, the settings
// record with its defaults, and the field cycle with its key dispatch.
#pragma once
#include <array>
#include <cstdint>

namespace vx {

// The settings record. Only the four option states and the message are read;
// the reserved bytes keep the record's shape.
struct data {
    std::uint32_t addressA, addressB, addressC, addressD;
    std::uint8_t baud_rate, nop1, alert, nop2, delay_range;
    std::uint8_t beep_tone, polarity, nop3, stamp, nop4;
    std::uint8_t language, nop5, urgent, nop6;
    std::uint32_t message[4][16];
};

extern data code;
// The pager's addresses: 0, or one of 8 to 2097151.
inline constexpr std::uint32_t lowest_address = 8;
inline constexpr std::uint32_t highest_address = 2097151;
extern std::int16_t value[4][7];
extern std::int16_t keysort[4];
// Row 0: the frequency as characters, the decimal point as its code 46.
using frequency_cells = std::array<std::array<std::int16_t, 9>, 2>;
extern frequency_cells valuex;
extern float Frequncy;
// 931.1625 MHz in kHz: the frequency at start, and the one whose counters a
// write works out itself until a frequency entry has set them.
inline constexpr float frequency_start = 931162.5f;
extern std::uint32_t N_Counter;
extern std::uint32_t R_Counter;

// Start-up, probe and exit.
extern std::uint16_t lptdata;
extern std::uint16_t lptstat;
extern std::int8_t port;
extern std::int8_t port1;
extern std::int8_t port2;

int main();
void port_detect();
[[noreturn]] void exit_program();
// The probe without the screen: the base at which the adapter answered, with
// lptdata set to it, or 0 when none did.
std::uint16_t port_probe();
// The adapter's port after the probe: lptstat, interrupt request 7 masked,
// CS, DI and SK low and the pager's supply on. release_port undoes it: the
// mask cleared, CS, SK and the supply low.
void prepare_port();
void release_port();

// Field cycle.
extern std::int16_t list;
extern std::int16_t col;
extern std::int16_t row;
extern const std::int16_t loop1;

[[noreturn]] void process();
void judgekey();
// Whether F1 may write: true at once unless the setting asks for a
// confirming key first, and then only for Y.
bool write_confirmed();

// Puts every global of the system back to its start value, as a new start of
// the program would; for running the program more than once in one process.
void reset_state();
void settings_reset();
void start_reset();
void cycle_reset();

}  // namespace vx
