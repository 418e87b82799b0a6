#include "image/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/fd.h"
#include "platform/voice.h"

namespace vx::image {
namespace {

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " '" + shown_path(path) + "': " + std::strerror(error);
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a directory";
    return "not a regular file";
}

std::string refusal(const std::string& path, const char* kind) {
    return "'" + shown_path(path) + "' is " + kind + ", not an image file; give a file name, or - for " +
           "standard input";
}

// Writes the bytes to a file just made, flushes it to the disk and closes
// it; false, and why in error, when any of the three failed.
bool fill(platform::Fd fd, const unsigned char* bytes, std::size_t n, int& error) {
    const bool written = write_all(fd.get(), bytes, n) && ::fsync(fd.get()) == 0;
    error = errno;
    const bool closed = fd.reset();
    if (written && !closed) error = errno;
    return written && closed;
}

}  // namespace

bool write_all(int fd, const unsigned char* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, bytes + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

bool read_up_to(int fd, unsigned char* bytes, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, bytes + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) return true;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

std::string shown_path(const std::string& path) { return platform::shown_value(path, 4096); }

platform::Fd open_regular_file(const std::string& path, const char*& kind) {
    kind = nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        kind = kind_of(st.st_mode);
        return platform::Fd();
    }
    platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return fd;
    // Put in place of the file between the look and the open.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        kind = kind_of(st.st_mode);
        return platform::Fd();
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

platform::Fd open_image_file(const std::string& path, std::string& why) {
    const char* kind = nullptr;
    platform::Fd fd = open_regular_file(path, kind);
    if (kind) why = refusal(path, kind);
    else if (!fd) why = failure("cannot open the image", path, errno);
    return fd;
}

std::optional<std::string> read(int fd, const std::string& name, Words& words) {
    // One byte past the image tells a longer file without reading it all.
    unsigned char data[file_size + 1];
    std::size_t got = 0;
    if (!read_up_to(fd, data, sizeof data, got)) return failure("cannot read the image", name, errno);
    if (got != file_size)
        return "the image '" + shown_path(name) + "' is " + (got > file_size ? "more than 128" : std::to_string(got)) +
               (got == 1 ? " byte" : " bytes") + "; an image is 128 bytes, 64 words high byte first";
    Bytes bytes;
    std::memcpy(bytes.data(), data, file_size);
    words = decode(bytes);
    return std::nullopt;
}

std::optional<std::string> read_file(const std::string& path, Words& words) {
    std::string why;
    const platform::Fd fd = open_image_file(path, why);
    if (!fd) return why;
    return read(fd.get(), path, words);
}

std::optional<std::string> write(int fd, const std::string& name, const Words& words) {
    const Bytes bytes = encode(words);
    if (!write_all(fd, bytes.data(), bytes.size())) return failure("cannot write the image to", name, errno);
    return std::nullopt;
}

namespace {

bool fill(platform::Fd fd, const Words& words, int& error) {
    const Bytes bytes = encode(words);
    return fill(std::move(fd), bytes.data(), bytes.size(), error);
}

std::optional<std::string> replace_bytes(const std::string& path, const unsigned char* bytes, std::size_t n) {
    const std::filesystem::path target(path);
    const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".vxprog-tmp")).string();
    platform::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    // The output is named, not the hidden file made beside it.
    if (!fd) return failure("cannot create", path, errno);
    int error = 0;
    bool good = fill(std::move(fd), bytes, n, error);
    if (good && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        good = false;
    }
    if (!good) {
        ::unlink(temp.c_str());
        return failure("cannot write", path, error);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, const Words& words) {
    const Bytes bytes = encode(words);
    return replace_bytes(path, bytes.data(), bytes.size());
}

std::optional<std::string> replace_file(const std::string& path, const std::string& bytes) {
    return replace_bytes(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::optional<std::string> create_file(const std::string& path, const Words& words) {
    platform::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return failure("cannot create", path, errno);
    int error = 0;
    if (!fill(std::move(fd), words, error)) {
        ::unlink(path.c_str());
        return failure("cannot write", path, error);
    }
    return std::nullopt;
}

}  // namespace vx::image
