// EEPROM image files as the command line takes and gives them: a path, or
// "-" for standard input or output. The format is the virtual pager's too,
// so a backup is also a virtual pager.
#pragma once
#include <optional>
#include <string>

#include "image/format.h"

namespace vx::cli {

constexpr int image_words = image::word_count;
using Image = image::Words;

// What refuses path as an output before anything is written: standard
// output that is a terminal, an existing file without force, something that
// is not a regular file. Nothing when it may be written.
std::optional<std::string> output_refusal(const std::string& path, bool force);
// Reads path ("-": standard input). Returns what is wrong, or nothing.
std::optional<std::string> load_image(const std::string& path, Image& image);
// Writes path whole or not at all ("-": standard output, refused when that
// is a terminal). An existing file is refused unless force.
std::optional<std::string> save_image(const std::string& path, const Image& image, bool force);
// Creates path exclusively with mode 0600 and writes it whole.
std::optional<std::string> save_new_image(const std::string& path, const Image& image);

}  // namespace vx::cli
