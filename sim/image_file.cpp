#include "sim/image_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "image/file.h"
#include "platform/voice.h"

namespace vx::sim {

namespace {

std::string refuse(const std::string& path, const std::string& why, const std::string& check) {
    return "cannot use '" + platform::shown_value(path) + "' as the pager image file (VXPROG_PAGER): " + why + "; " + check;
}

std::string bytes(std::uintmax_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {
    const std::filesystem::path p(path_);
    directory_ = p.parent_path().string();
    if (directory_.empty()) directory_ = ".";
    name_ = p.filename().string();
}

std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, Words& words, std::string& error) {
    std::unique_ptr<ImageFile> file(new ImageFile(path));
    const auto refused = [&](const std::string& why, const std::string& check) {
        error = refuse(path, why, check);
        return nullptr;
    };
    if (file->name_.empty() || file->name_ == "." || file->name_ == "..")
        return refused("that names a directory, not a file", "give the path of a file");

    file->directory_fd_ = platform::Fd(::open(file->directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!file->directory_fd_) {
        if (errno == ENOENT)
            return refused("its directory '" + platform::shown_value(file->directory_) + "' does not exist",
                           "create the directory or give another path");
        return refused(std::strerror(errno), "check the path and its permissions");
    }
    const int dir = file->directory_fd_.get();
    const char* const name = file->name_.c_str();
    const std::string away = "check the path, or move the file away to start with an erased pager";

    struct stat st{};
    const bool exists = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return refused(std::strerror(errno), "check the path and its permissions");
    if (exists) {
        // Each of these would be changed behind the operator's back by the
        // first replacement: a link replaced by a file, the other names of a
        // hard-linked file left with the old content, a read-only file
        // rewritten, another user's file given to the user who runs this.
        if (S_ISLNK(st.st_mode))
            return refused("it is a symbolic link", "give the file itself, not a link to it");
        if (S_ISDIR(st.st_mode)) return refused("it is a directory", away);
        if (!S_ISREG(st.st_mode)) return refused("it is not a regular file", away);
        if (st.st_nlink > 1)
            return refused("it has " + std::to_string(st.st_nlink) +
                               " hard links, and a replacement would reach only this one",
                           "give a file with one name of its own (copy it)");
        if (!(st.st_mode & S_IWUSR)) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
            return refused(std::string("it is read-only (mode ") + mode + ")",
                           "make it writable by its owner (chmod u+w) to let writes change it");
        }
        if (::geteuid() != 0 && st.st_uid != ::geteuid())
            return refused("it belongs to user " + std::to_string(st.st_uid) + " and vxprog runs as user " +
                               std::to_string(::geteuid()) + ", so a replacement could not keep its owner",
                           "run vxprog as the file's owner, or give a copy of your own");
        if (st.st_size != static_cast<off_t>(file_size))
            return refused("it is " + bytes(static_cast<std::uintmax_t>(st.st_size)) + ", an image is " +
                               bytes(file_size) + " (64 words); the file was left as it is",
                           away);
    }

    // The lock file stays, so that two programs always lock the same inode.
    const std::string lock_name = "." + file->name_ + ".lock";
    const std::string lock_path = file->directory_ + "/" + lock_name;
    const int lock_flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK;
    file->lock_fd_ = platform::Fd(::openat(dir, lock_name.c_str(), O_RDWR | O_CREAT | lock_flags, 0644));
    // One that exists may be opened for reading where it cannot be made;
    // when it does not exist either, the reason is the first one.
    if (!file->lock_fd_ && (errno == EACCES || errno == EROFS)) {
        const int made = errno;
        file->lock_fd_ = platform::Fd(::openat(dir, lock_name.c_str(), O_RDONLY | lock_flags));
        if (!file->lock_fd_ && errno == ENOENT) errno = made;
    }
    const int lock = file->lock_fd_.get();
    if (lock < 0) {
        if (errno == ELOOP)
            return refused("its lock file '" + platform::shown_value(lock_path) + "' is a symbolic link", "remove the link");
        return refused("its lock file '" + platform::shown_value(lock_path) + "' cannot be made: " + std::strerror(errno),
                       "check that the directory is writable");
    }
    struct stat lock_st{};
    if (::fstat(lock, &lock_st) != 0 || !S_ISREG(lock_st.st_mode))
        return refused("its lock file '" + platform::shown_value(lock_path) + "' is not a regular file", "remove it");
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return refused("another program is using it (it holds '" + platform::shown_value(lock_path) + "')",
                           "end that program first, or give another file");
        return refused("its lock file '" + platform::shown_value(lock_path) + "' cannot be locked: " + std::strerror(errno),
                       "check the file system");
    }

    if (!exists) {
        words.fill(0xFFFF);
        return file;
    }
    // Non-blocking, so that a FIFO put there since the look above cannot
    // hold the start.
    platform::Fd held(::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (!held) return refused(std::strerror(errno), "check the path and its permissions");
    const int fd = held.get();
    struct stat opened{};
    std::string why;
    image::Bytes data;
    std::size_t got = 0;
    if (::fstat(fd, &opened) != 0)
        why = std::strerror(errno);
    else if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        why = "it was replaced while it was being opened";
    else if (!image::read_up_to(fd, data.data(), data.size(), got))
        why = std::strerror(errno);
    else if (got != file_size)
        why = "it ended after " + std::to_string(got) + " of its " + bytes(file_size);
    if (!why.empty()) return refused(why, away);
    file->hold(std::move(held), st);
    words = image::decode(data);
    return file;
}

// While it is open the file's inode cannot be freed, and so cannot come back
// as the number of another file put under the name: the device and inode
// then tell the file this program wrote from any other.
void ImageFile::hold(platform::Fd fd, const struct stat& st) {
    held_fd_ = std::move(fd);
    exists_ = true;
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

bool ImageFile::fail(const std::string& what, const std::string& why) {
    last_error_ = what + ": " + why;
    if (failures_++ == 0) first_error_ = last_error_;
    return false;
}

bool ImageFile::fail(const std::string& what, int error_number) { return fail(what, std::strerror(error_number)); }

bool ImageFile::unchanged(struct stat& now, std::string& why) const {
    if (::fstatat(directory_fd_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        const int e = errno;
        if (e == ENOENT && !exists_) return true;
        why = std::strerror(e);
        if (e == ENOENT) why += " (something other than this program removed it or its directory)";
        return false;
    }
    if (!exists_) {
        why = "something other than this program put a file there";
        return false;
    }
    if (now.st_dev != device_ || now.st_ino != inode_) {
        why = "it is no longer the file this program wrote last (something moved another there)";
        return false;
    }
    return true;
}

void ImageFile::remove_temporary(const std::string& name) {
    if (::unlinkat(directory_fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT) return;
    left_behind_.push_back("the temporary file '" + platform::shown_value(directory_ + "/" + name) + "' could not be removed: " +
                           std::strerror(errno) + "; remove it by hand");
}

bool ImageFile::store(const Words& words) {
    const image::Bytes data = image::encode(words);

    // Nothing is written where the file is not the one this program holds.
    struct stat old{};
    std::string why;
    if (!unchanged(old, why)) return fail("'" + platform::shown_value(path_) + "' was not replaced", why);

    // A name of our own beside the file, so that rename replaces it in one step.
    std::string temp;
    platform::Fd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = "." + name_ + "." + std::to_string(::getpid()) + "." + std::to_string(++serial_) + ".tmp";
        // The first file takes the usual permissions; a replacement gets
        // those of the file it replaces below.
        fd = platform::Fd(::openat(directory_fd_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                   exists_ ? 0600 : 0666));
        if (!fd && errno != EEXIST) break;
    }
    const std::string shown = directory_ + "/" + temp;
    if (!fd) return fail("creating the temporary file '" + platform::shown_value(shown) + "'", errno);

    const auto give_up = [&](const std::string& what, int error_number) {
        (void)fd.reset();
        remove_temporary(temp);
        return fail(what, error_number);
    };
    // Owner first: changing it may clear the set-id bits that fchmod sets.
    if (exists_ && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
        return give_up("giving '" + platform::shown_value(shown) + "' the owner and group of the image", errno);
    if (exists_ && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
        return give_up("setting the permissions of '" + platform::shown_value(shown) + "'", errno);
    if (!image::write_all(fd.get(), data.data(), data.size()))
        return give_up("writing '" + platform::shown_value(shown) + "'", errno);
    if (::fsync(fd.get()) != 0) return give_up("flushing '" + platform::shown_value(shown) + "' to the disk", errno);
    struct stat written{};
    if (::fstat(fd.get(), &written) != 0) return give_up("reading the status of '" + platform::shown_value(shown) + "'", errno);
    // Looked at once more, as close to the rename as it can be.
    if (!unchanged(old, why)) {
        (void)fd.reset();
        remove_temporary(temp);
        return fail("'" + platform::shown_value(path_) + "' was not replaced", why);
    }
    if (::renameat(directory_fd_.get(), temp.c_str(), directory_fd_.get(), name_.c_str()) != 0)
        return give_up("renaming '" + platform::shown_value(shown) + "' to '" + platform::shown_value(path_) + "'", errno);
    hold(std::move(fd), written);

    // The file has been replaced. Flushing the directory only makes the new
    // name survive a power cut sooner; not every file system can do it.
    ::fsync(directory_fd_.get());
    last_error_.clear();
    return true;
}

std::string ImageFile::diagnostic() const {
    if (failures_ == 0) return {};
    return "the pager image file '" + platform::shown_value(path_) + "' could not be replaced, " + std::to_string(failures_) +
           (failures_ == 1 ? " word write" : " word writes") + " not stored (first: " + first_error_ +
           "); check that its directory exists, is writable and has room, and that nothing else writes there";
}

}  // namespace vx::sim
