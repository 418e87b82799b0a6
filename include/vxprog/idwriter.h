// The ID writer's lines on the PC's 25-pin parallel-port connector, the
// port bases it may stand at and the interrupt controller's mask port.
// Constants only: the system, the trace, the adapters, the simulator and the
// tests all read the wiring from here.
#pragma once
#include <cstdint>

namespace vx::idwriter {

enum class Register : std::uint8_t { data = 0, status = 1 };
enum class Direction : std::uint8_t { to_writer, from_writer };

struct Line {
    const char* name;    // the name a pin map uses
    int db25_pin;        // pin of the 25-pin connector
    Register reg;        // the port register it stands in
    std::uint8_t mask;   // its bit in that register
    Direction direction;
    const char* use;
};

// Data register (base + 0), driven by the PC.
inline constexpr std::uint8_t di = 0x01;        // pin 2: EEPROM data in
inline constexpr std::uint8_t loop_out = 0x02;  // pin 3: presence loop, out
inline constexpr std::uint8_t cs = 0x04;        // pin 4: EEPROM chip select
inline constexpr std::uint8_t sk = 0x08;        // pin 5: EEPROM clock
inline constexpr std::uint8_t supply6 = 0x10;   // pin 6: pager supply
inline constexpr std::uint8_t supply7 = 0x20;   // pin 7: pager supply
// The EEPROM is powered only while both supply lines are high.
inline constexpr std::uint8_t supply = supply6 | supply7;

// Status register (base + 1), read by the PC. A line that nothing drives
// reads 1.
inline constexpr std::uint8_t loop_in = 0x10;   // pin 13: presence loop, back
inline constexpr std::uint8_t data_out = 0x20;  // pin 12: EEPROM data out

inline constexpr Line lines[] = {
    {"DI", 2, Register::data, di, Direction::to_writer, "EEPROM data in"},
    {"LOOP_OUT", 3, Register::data, loop_out, Direction::to_writer, "presence loop, out"},
    {"CS", 4, Register::data, cs, Direction::to_writer, "EEPROM chip select"},
    {"SK", 5, Register::data, sk, Direction::to_writer, "EEPROM clock"},
    {"SUPPLY6", 6, Register::data, supply6, Direction::to_writer, "pager supply"},
    {"SUPPLY7", 7, Register::data, supply7, Direction::to_writer, "pager supply"},
    {"DO", 12, Register::status, data_out, Direction::from_writer, "EEPROM data out"},
    {"LOOP_IN", 13, Register::status, loop_in, Direction::from_writer, "presence loop, back"},
};

// The port bases probed, in order, and the register offsets from a base.
inline constexpr std::uint16_t bases[3] = {0x378, 0x278, 0x3BC};
inline constexpr std::uint16_t data_offset = 0, status_offset = 1, control_offset = 2;

// Interrupt request 7, the parallel port's, at the interrupt controller.
inline constexpr std::uint16_t pic_mask_port = 0x21;
inline constexpr std::uint8_t irq7 = 0x80;

}  // namespace vx::idwriter
