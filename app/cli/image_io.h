// EEPROM image files in the simulator's format (sim/image_file.h), so that a
// backup is also a virtual pager.
#pragma once
#include <optional>
#include <string>

#include "sim/eeprom93c46.h"

namespace vx::cli {

constexpr int image_words = sim::Eeprom93C46::word_count;
using Image = sim::Words;

// What refuses path as an output before anything is written: standard
// output that is a terminal, an existing file without force, something that
// is not a regular file. Nothing when it may be written.
std::optional<std::string> output_refusal(const std::string& path, bool force);
// Reads path ("-": standard input). Returns what is wrong, or nothing.
std::optional<std::string> load_image(const std::string& path, Image& image);
// Writes path whole or not at all ("-": standard output, refused when that
// is a terminal). An existing file is refused unless force.
std::optional<std::string> save_image(const std::string& path, const Image& image, bool force);
// The same two for a file's bytes as they are: at most most + 1 bytes are
// read (more than most: the file is too long), and data is written as given.
std::optional<std::string> load_bytes(const std::string& path, std::size_t most, std::string& data);
std::optional<std::string> save_bytes(const std::string& path, const std::string& data, bool force);
// Creates path exclusively with mode 0600 and writes it whole.
std::optional<std::string> save_new_image(const std::string& path, const Image& image);

}  // namespace vx::cli
