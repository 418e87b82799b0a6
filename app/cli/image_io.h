// EEPROM image files: 128 bytes, word n at bytes 2n (bits 15..8) and 2n + 1,
// the simulator's format, so that a backup is also a virtual pager.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vx::cli {

constexpr int image_words = 64;
using Image = std::array<std::uint16_t, image_words>;

// Reads path ("-": standard input). Returns what is wrong, or nothing.
std::optional<std::string> load_image(const std::string& path, Image& image);
// Writes path whole or not at all ("-": standard output, refused when that
// is a terminal). An existing file is refused unless force.
std::optional<std::string> save_image(const std::string& path, const Image& image, bool force);
// Creates path exclusively with mode 0600 and writes it whole.
std::optional<std::string> save_new_image(const std::string& path, const Image& image);

}  // namespace vx::cli
