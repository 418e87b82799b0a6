// Image files on the disk and on standard input and output. Every error
// names the file and says what is wrong with it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "image/format.h"
#include "platform/fd.h"

namespace vx::image {

// Reads an image from fd to its end; name is the file as errors call it.
// Anything but exactly file_size bytes is refused.
std::optional<std::string> read(int fd, const std::string& name, Words& words);
// Opens path and reads it.
std::optional<std::string> read_file(const std::string& path, Words& words);
// Opens path for reading: a regular file only. A FIFO, a socket, a device
// or a directory is refused before it is opened (opening one can block, or
// raise a serial port's lines), and once more on what was opened, which is
// opened without waiting for a FIFO's writer. An invalid Fd when refused,
// with what the path is in kind ("a FIFO", "a device", ...), or with kind
// nullptr and errno set when the open itself failed.
platform::Fd open_regular_file(const std::string& path, const char*& kind);
// The same for an image file, with why in why when it is refused.
platform::Fd open_image_file(const std::string& path, std::string& why);
// path as a message shows it: control bytes escaped, whole.
std::string shown_path(const std::string& path);
// Writes the image to fd (standard output, a pipe); name as for read.
std::optional<std::string> write(int fd, const std::string& name, const Words& words);
// Replaces path whole or not at all: written to a temporary file beside it,
// flushed to the disk and renamed over it, so that a reader sees the old
// file or the new one, never a part.
std::optional<std::string> replace_file(const std::string& path, const Words& words);
// The same for a file of the image in another format (image/formats.h).
std::optional<std::string> replace_file(const std::string& path, const std::string& bytes);
// Creates path exclusively with mode 0600 and writes it whole; a part is
// removed again.
std::optional<std::string> create_file(const std::string& path, const Words& words);

// The transfers under these, for a file held open elsewhere: each goes on
// after a signal and after a partial transfer. read_up_to stops at n or at
// the end of the file and says how much it got.
bool write_all(int fd, const unsigned char* bytes, std::size_t n);
bool read_up_to(int fd, unsigned char* bytes, std::size_t n, std::size_t& got);

}  // namespace vx::image
