// The virtual pager's EEPROM image file: 128 bytes, word n at bytes 2n (bits
// 15..8) and 2n + 1 (bits 7..0), the order in which the bits travel on the
// wire. A missing file is an erased pager; the first completed write makes it.
// Every completed write replaces the file as a whole (a temporary file in the
// same directory, written, flushed to the disk and renamed over the old one),
// so the file on disk is always one complete image, the old or the new.
#pragma once
#include <memory>
#include <string>

#include "sim/eeprom93c46.h"

namespace vx::sim {

class ImageFile final : public WordStore {
public:
    static constexpr std::size_t file_size = 128;

    // Reads the image at path into words (all 0xFFFF when there is no file).
    // Returns nullptr and says what is wrong in error when the file cannot
    // be the image: another size (the file is left as it is), not a regular
    // file, unreadable, or in a directory that does not exist.
    static std::unique_ptr<ImageFile> open(const std::string& path, Words& words, std::string& error);

    bool store(const Words& words) override;

    const std::string& path() const { return path_; }
    // Why the last store failed; empty after a store that succeeded.
    const std::string& last_error() const { return last_error_; }
    unsigned long failed_stores() const { return failures_; }
    // One line for standard error at the end of the run when any store
    // failed (the first failure, and how many there were), else empty.
    std::string diagnostic() const;

private:
    explicit ImageFile(std::string path);
    bool fail(const std::string& what, int error_number);

    std::string path_;
    std::string directory_;
    std::string name_;
    unsigned long serial_ = 0;
    std::string last_error_;
    std::string first_error_;
    unsigned long failures_ = 0;
};

// The bytes of the image file for words, and back.
void encode_image(const Words& words, unsigned char (&bytes)[ImageFile::file_size]);
Words decode_image(const unsigned char (&bytes)[ImageFile::file_size]);

}  // namespace vx::sim
