#include "app/cli/image_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include "image/file.h"

namespace vx::cli {

std::optional<std::string> load_image(const std::string& path, Image& image) {
    if (path == "-") return image::read(STDIN_FILENO, path, image);
    return image::read_file(path, image);
}

std::optional<std::string> output_refusal(const std::string& path, bool force) {
    if (path == "-") {
        if (::isatty(STDOUT_FILENO)) return std::string("standard output is a terminal; redirect it to a file");
        return std::nullopt;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!force) return "'" + image::shown_path(path) + "' exists; give --force to replace it";
        if (!S_ISREG(st.st_mode)) return "'" + image::shown_path(path) + "' is not a regular file; give a file name";
    }
    return std::nullopt;
}

std::optional<std::string> save_image(const std::string& path, const Image& image, bool force) {
    if (auto why = output_refusal(path, force)) return why;
    if (path == "-") return image::write(STDOUT_FILENO, "standard output", image);
    return image::replace_file(path, image);
}

std::optional<std::string> save_new_image(const std::string& path, const Image& image) {
    return image::create_file(path, image);
}

}  // namespace vx::cli
