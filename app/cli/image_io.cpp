#include "app/cli/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vx::cli {
namespace {

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " '" + path + "': " + std::strerror(error);
}

bool write_all(int fd, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::array<unsigned char, 2 * image_words> bytes_of(const Image& image) {
    std::array<unsigned char, 2 * image_words> bytes{};
    for (int n = 0; n < image_words; ++n) {
        bytes[2 * n] = static_cast<unsigned char>(image[n] >> 8);
        bytes[2 * n + 1] = static_cast<unsigned char>(image[n] & 0xFF);
    }
    return bytes;
}

}  // namespace

std::optional<std::string> load_image(const std::string& path, Image& image) {
    const bool stdin_file = path == "-";
    const int fd = stdin_file ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failure("cannot open the image", path, errno);
    std::string data;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            if (!stdin_file) ::close(fd);
            return failure("cannot read the image", path, e);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (data.size() > 2 * image_words) break;
    }
    if (!stdin_file) ::close(fd);
    if (data.size() != 2 * image_words)
        return "the image '" + path + "' is " + (data.size() > 2 * image_words ? "more than 128" : std::to_string(data.size())) +
               (data.size() == 1 ? " byte" : " bytes") + "; an image is 128 bytes, 64 words high byte first";
    for (int n = 0; n < image_words; ++n)
        image[n] = static_cast<std::uint16_t>((static_cast<unsigned char>(data[2 * n]) << 8) |
                                              static_cast<unsigned char>(data[2 * n + 1]));
    return std::nullopt;
}

std::optional<std::string> save_image(const std::string& path, const Image& image, bool force) {
    const auto bytes = bytes_of(image);
    if (path == "-") {
        if (::isatty(STDOUT_FILENO)) return std::string("standard output is a terminal; redirect it to a file");
        if (!write_all(STDOUT_FILENO, bytes.data(), bytes.size()))
            return failure("cannot write the image to", "standard output", errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!force) return "'" + path + "' exists; give --force to replace it";
        if (!S_ISREG(st.st_mode)) return "'" + path + "' is not a regular file; give a file name";
    }
    // Written beside the target and renamed over it: a reader sees the old
    // file or the new one, never a part.
    const std::filesystem::path target(path);
    const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".vxprog-tmp")).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return failure("cannot create", temp, errno);
    bool good = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    int error = errno;
    good = (::close(fd) == 0) && good;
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

std::optional<std::string> save_new_image(const std::string& path, const Image& image) {
    const auto bytes = bytes_of(image);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure("cannot create", path, errno);
    bool good = write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    const int error = errno;
    good = (::close(fd) == 0) && good;
    if (!good) {
        ::unlink(path.c_str());
        return failure("cannot write", path, error);
    }
    return std::nullopt;
}

}  // namespace vx::cli
