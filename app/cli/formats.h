// The files of other tools beside the raw image: the bytes of a file in one
// of three formats, and back to the pager's 64 words.
//   raw     128 bytes, word n at bytes 2n (bits 15 to 8) and 2n + 1
//   raw-le  128 bytes, each word's two bytes swapped, as byte-oriented
//           programmers save a 16-bit 93C46
//   ihex    Intel HEX over byte addresses 0x00 to 0x7F, bytes as in raw
#pragma once
#include <optional>
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

enum class FileFormat { raw, raw_le, ihex };

const char* format_name(FileFormat format);
// "raw", "raw-le" or "ihex"; nothing for anything else.
std::optional<FileFormat> parse_format(const std::string& text);
// The format given, else the one the name's extension says: ".hex" is
// Intel HEX; ".bin", other names and "-" are raw.
FileFormat format_of(const std::string& path, std::optional<FileFormat> given);

// The file's bytes for image.
std::string encode_file(const Image& image, FileFormat format);
// Returns why the bytes are not an image in format, or nothing; image holds
// the words then.
std::optional<std::string> decode_file(const std::string& bytes, FileFormat format, Image& image);

// load_image and save_image for a file in a format.
std::optional<std::string> load_image_as(const std::string& path, FileFormat format, Image& image);
std::optional<std::string> save_image_as(const std::string& path, const Image& image, bool force, FileFormat format);

}  // namespace vx::cli
