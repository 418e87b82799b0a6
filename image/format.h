// The EEPROM image as a file holds it: 128 bytes, word n at bytes 2n (bits
// 15..8) and 2n + 1 (bits 7..0), the order in which the bits travel on the
// wire. The command line's images and backups and the virtual pager's file
// are all this format.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vx::image {

inline constexpr int word_count = 64;
inline constexpr std::size_t file_size = 2 * word_count;

using Words = std::array<std::uint16_t, word_count>;
using Bytes = std::array<unsigned char, file_size>;

Bytes encode(const Words& words);
Words decode(const Bytes& bytes);

}  // namespace vx::image
