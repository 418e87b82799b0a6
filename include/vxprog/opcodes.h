// The 93C46's commands, beside the line map of idwriter.h: in its 16-bit
// organisation a command is a start bit 1, two opcode bits and six address
// bits, MSB first; the 00 group tells its four commands apart by the top
// two address bits. Named as the Linux 93xx46 driver names them.
#pragma once
#include <cstdint>

namespace vx::opcodes {

inline constexpr int command_bits = 9;
inline constexpr std::uint16_t start_bit = 0x100;

inline constexpr unsigned op_misc = 0, op_write = 1, op_read = 2, op_erase = 3;
inline constexpr unsigned addr_ewds = 0x00, addr_wral = 0x10, addr_eral = 0x20, addr_ewen = 0x30;
// The address bits that tell the 00 group apart.
inline constexpr unsigned addr_misc_mask = 0x30;

inline constexpr std::uint16_t command(unsigned op, unsigned address) {
    return static_cast<std::uint16_t>(start_bit | op << 6 | (address & 0x3F));
}

}  // namespace vx::opcodes
