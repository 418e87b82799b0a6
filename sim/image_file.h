// The virtual pager's EEPROM image file, in the image format (image/format.h).
// A missing file is an erased pager; the first completed write makes it.
// Every completed write replaces the file as a whole (a temporary file in the
// same directory, written, flushed to the disk and renamed over the old one),
// so the file on disk is always one complete image, the old or the new.
//
// The file is held for the run, not looked up again: its directory is opened
// once and every temporary file, write and rename is made relative to it; a
// lock file beside it (.NAME.lock, never removed) keeps a second program off
// it; and each replacement first checks that the file at the name is still
// the one this program wrote last, so nothing moved in under the name is ever
// overwritten.
#pragma once
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "image/format.h"
#include "platform/fd.h"
#include "sim/eeprom93c46.h"

namespace vx::sim {

class ImageFile final : public WordStore {
public:
    static constexpr std::size_t file_size = image::file_size;

    // Reads the image at path into words (all 0xFFFF when there is no file)
    // and takes the lock. Returns nullptr and says what is wrong in error
    // when the file cannot be the image: another size, not a regular file, a
    // symbolic link, more than one hard link, no write permission for its
    // owner, another user's file, unreadable, in use by another program, or in
    // a directory that does not exist. A refused file is left as it is.
    static std::unique_ptr<ImageFile> open(const std::string& path, Words& words, std::string& error);
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool store(const Words& words) override;

    const std::string& path() const { return path_; }
    // Why the last store failed; empty after a store that succeeded.
    const std::string& last_error() const { return last_error_; }
    unsigned long failed_stores() const { return failures_; }
    // One line for standard error at the end of the run when any store
    // failed (the first failure, and how many there were), else empty.
    std::string diagnostic() const;
    // One line for each temporary file that could not be removed.
    const std::vector<std::string>& left_behind() const { return left_behind_; }

private:
    explicit ImageFile(std::string path);
    bool fail(const std::string& what, const std::string& why);
    bool fail(const std::string& what, int error_number);
    // Whether the name in the directory is still what the last store left
    // there (or still nothing, before the first); says why not in why.
    bool unchanged(struct stat& now, std::string& why) const;
    void remove_temporary(const std::string& name);
    void hold(platform::Fd fd, const struct stat& st);

    std::string path_;
    std::string directory_;
    std::string name_;
    platform::Fd directory_fd_;
    platform::Fd lock_fd_;
    platform::Fd held_fd_;  // the file as last read or written
    bool exists_ = false;  // the file at the name, as last seen or written
    dev_t device_ = 0;
    ino_t inode_ = 0;
    unsigned long serial_ = 0;
    std::string last_error_;
    std::string first_error_;
    unsigned long failures_ = 0;
    std::vector<std::string> left_behind_;
};

}  // namespace vx::sim
