#include "app/cli/formats.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "image/file.h"
#include "platform/fd.h"

namespace vx::cli {

std::optional<std::string> load_image_as(const std::string& path, FileFormat format, Image& image) {
    if (format == FileFormat::raw) return load_image(path, image);
    const bool stdin_file = path == "-";
    // Standard input is the caller's: only a file opened here is closed.
    std::string refused;
    const platform::Fd opened = stdin_file ? platform::Fd() : image::open_image_file(path, refused);
    const int fd = stdin_file ? STDIN_FILENO : opened.get();
    if (fd < 0) return refused;
    // One byte past the most a file may hold tells a longer one.
    std::vector<unsigned char> data(image::most_bytes(format) + 1);
    std::size_t got = 0;
    const bool read = image::read_up_to(fd, data.data(), data.size(), got);
    const int error = errno;
    if (!read) return "cannot read the image '" + image::shown_path(path) + "': " + std::strerror(error);
    const std::string bytes(data.begin(), data.begin() + static_cast<long>(got));
    if (auto why = image::decode_file(bytes, format, image))
        return (stdin_file ? std::string("the image on standard input") : "the image '" + image::shown_path(path) + "'") +
               " " + *why;
    return std::nullopt;
}

std::optional<std::string> save_image_as(const std::string& path, const Image& image, bool force, FileFormat format) {
    if (format == FileFormat::raw) return save_image(path, image, force);
    if (auto why = output_refusal(path, force)) return why;
    const std::string bytes = image::encode_file(image, format);
    if (path == "-") {
        if (!image::write_all(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()))
            return std::string("cannot write the image to 'standard output': ") + std::strerror(errno);
        return std::nullopt;
    }
    return image::replace_file(path, bytes);
}

}  // namespace vx::cli
