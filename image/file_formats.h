// The image in the files of other tools beside the raw one: the bytes of a
// file in one of three formats, and back to the pager's 64 words.
//   raw     128 bytes, word n at bytes 2n (bits 15 to 8) and 2n + 1
//   raw-le  128 bytes, each word's two bytes swapped, as byte-oriented
//           programmers save a 16-bit 93C46
//   ihex    Intel HEX over byte addresses 0x00 to 0x7F, bytes as in raw
#pragma once
#include <optional>
#include <string>

#include "image/format.h"

namespace vx::image {

enum class FileFormat { raw, raw_le, ihex };

const char* format_name(FileFormat format);
// "raw", "raw-le" or "ihex"; nothing for anything else.
std::optional<FileFormat> parse_format(const std::string& text);
// The format given, else the one the name's extension says: ".hex" is
// Intel HEX; ".bin", other names and "-" are raw.
FileFormat format_of(const std::string& path, std::optional<FileFormat> given);

// The most bytes a file of the format may have.
std::size_t most_bytes(FileFormat format);
// The file's bytes for words.
std::string encode_file(const Words& words, FileFormat format);
// Returns why the bytes are not an image in format, or nothing; words holds
// the image then.
std::optional<std::string> decode_file(const std::string& bytes, FileFormat format, Words& words);

}  // namespace vx::image
