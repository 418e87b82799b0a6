#include "app/cli/image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "sim/image_file.h"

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

}  // namespace

std::optional<std::string> load_bytes(const std::string& path, std::size_t most, std::string& data) {
    const bool stdin_file = path == "-";
    const int fd = stdin_file ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return failure("cannot open the image", path, errno);
    data.clear();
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
        if (data.size() > most) break;
    }
    if (!stdin_file) ::close(fd);
    return std::nullopt;
}

std::optional<std::string> load_image(const std::string& path, Image& image) {
    std::string data;
    if (auto why = load_bytes(path, sim::ImageFile::file_size, data)) return why;
    if (data.size() != sim::ImageFile::file_size)
        return "the image '" + path + "' is " + (data.size() > sim::ImageFile::file_size ? "more than 128" : std::to_string(data.size())) +
               (data.size() == 1 ? " byte" : " bytes") + "; an image is 128 bytes, 64 words high byte first";
    unsigned char bytes[sim::ImageFile::file_size];
    std::memcpy(bytes, data.data(), sizeof bytes);
    image = sim::decode_image(bytes);
    return std::nullopt;
}

std::optional<std::string> output_refusal(const std::string& path, bool force) {
    if (path == "-") {
        if (::isatty(STDOUT_FILENO)) return std::string("standard output is a terminal; redirect it to a file");
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!force) return "'" + path + "' exists; give --force to replace it";
        if (!S_ISREG(st.st_mode)) return "'" + path + "' is not a regular file; give a file name";
    }
    return std::nullopt;
}

std::optional<std::string> save_image(const std::string& path, const Image& image, bool force) {
    unsigned char bytes[sim::ImageFile::file_size];
    sim::encode_image(image, bytes);
    return save_bytes(path, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), force);
}

std::optional<std::string> save_bytes(const std::string& path, const std::string& data, bool force) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (auto why = output_refusal(path, force)) return why;
    if (path == "-") {
        if (!write_all(STDOUT_FILENO, bytes, data.size())) return failure("cannot write the image to", "standard output", errno);
        return std::nullopt;
    }
    // Written beside the target and renamed over it: a reader sees the old
    // file or the new one, never a part.
    const std::filesystem::path target(path);
    const std::string temp = (target.parent_path() / ("." + target.filename().string() + ".vxprog-tmp")).string();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return failure("cannot create", temp, errno);
    bool good = write_all(fd, bytes, data.size()) && ::fsync(fd) == 0;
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
    unsigned char bytes[sim::ImageFile::file_size];
    sim::encode_image(image, bytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failure("cannot create", path, errno);
    bool good = write_all(fd, bytes, sizeof bytes) && ::fsync(fd) == 0;
    const int error = errno;
    good = (::close(fd) == 0) && good;
    if (!good) {
        ::unlink(path.c_str());
        return failure("cannot write", path, error);
    }
    return std::nullopt;
}

}  // namespace vx::cli
