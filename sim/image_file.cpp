#include "sim/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vx::sim {

namespace {

std::string refuse(const std::string& path, const std::string& why, const std::string& check) {
    return "cannot use '" + path + "' as the pager image file (VXPROG_PAGER): " + why + "; " + check;
}

// Both loops go on after a signal and after a partial transfer.
bool read_all(int fd, unsigned char* p, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

bool write_all(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

void encode_image(const Words& words, unsigned char (&bytes)[ImageFile::file_size]) {
    for (std::size_t n = 0; n < words.size(); ++n) {
        bytes[2 * n] = static_cast<unsigned char>(words[n] >> 8);
        bytes[2 * n + 1] = static_cast<unsigned char>(words[n] & 0xFF);
    }
}

Words decode_image(const unsigned char (&bytes)[ImageFile::file_size]) {
    Words words;
    for (std::size_t n = 0; n < words.size(); ++n)
        words[n] = static_cast<std::uint16_t>(bytes[2 * n] << 8 | bytes[2 * n + 1]);
    return words;
}

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {
    const std::filesystem::path p(path_);
    directory_ = p.parent_path().string();
    if (directory_.empty()) directory_ = ".";
    name_ = p.filename().string();
}

std::unique_ptr<ImageFile> ImageFile::open(const std::string& path, Words& words, std::string& error) {
    std::unique_ptr<ImageFile> file(new ImageFile(path));
    if (file->name_.empty() || file->name_ == "." || file->name_ == "..") {
        error = refuse(path, "that names a directory, not a file", "give the path of a file");
        return nullptr;
    }
    // Non-blocking, so that a FIFO or a device at the path cannot hold the
    // start; such things are refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e != ENOENT) {
            error = refuse(path, std::strerror(e), "check the path and its permissions");
            return nullptr;
        }
        struct stat dir{};
        if (::stat(file->directory_.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
            error = refuse(path, "its directory '" + file->directory_ + "' does not exist",
                           "create the directory or give another path");
            return nullptr;
        }
        words.fill(0xFFFF);
        return file;
    }
    struct stat st{};
    std::string why;
    unsigned char bytes[file_size];
    std::size_t got = 0;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a directory";
    else if (!S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (st.st_size != static_cast<off_t>(file_size))
        why = "it is " + std::to_string(st.st_size) + " bytes, an image is " + std::to_string(file_size) +
              " (64 words); the file was left as it is";
    else if (!read_all(fd, bytes, file_size, got))
        why = std::strerror(errno);
    else if (got != file_size)
        why = "it ended after " + std::to_string(got) + " of its " + std::to_string(file_size) + " bytes";
    ::close(fd);
    if (!why.empty()) {
        error = refuse(path, why, "check the path, or move the file away to start with an erased pager");
        return nullptr;
    }
    words = decode_image(bytes);
    return file;
}

bool ImageFile::fail(const std::string& what, int error_number) {
    last_error_ = what + ": " + std::strerror(error_number);
    if (failures_++ == 0) first_error_ = last_error_;
    return false;
}

bool ImageFile::store(const Words& words) {
    unsigned char bytes[file_size];
    encode_image(words, bytes);

    // A name of our own beside the file, so that rename replaces it in one step.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = directory_ + "/." + name_ + "." + std::to_string(::getpid()) + "." + std::to_string(++serial_) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail("creating the temporary file '" + temp + "'", errno);

    const auto give_up = [&](const std::string& what) {
        const int e = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, e);
    };
    // The new file keeps the permissions of the one it replaces.
    struct stat old{};
    if (::stat(path_.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
        return give_up("setting the permissions of '" + temp + "'");
    if (!write_all(fd, bytes, file_size)) return give_up("writing '" + temp + "'");
    if (::fsync(fd) != 0) return give_up("flushing '" + temp + "' to the disk");
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return give_up("closing '" + temp + "'");
    if (::rename(temp.c_str(), path_.c_str()) != 0) return give_up("renaming '" + temp + "' to '" + path_ + "'");

    // The file has been replaced. Flushing the directory only makes the new
    // name survive a power cut sooner; not every file system can do it.
    const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    last_error_.clear();
    return true;
}

std::string ImageFile::diagnostic() const {
    if (failures_ == 0) return {};
    return "the pager image file '" + path_ + "' could not be replaced, " + std::to_string(failures_) +
           (failures_ == 1 ? " word write" : " word writes") + " not stored (first: " + first_error_ +
           "); check that its directory exists, is writable and has room";
}

}  // namespace vx::sim
