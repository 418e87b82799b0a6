// Image files of the command line in the format given, or the one their
// names say (image/file_formats.h).
#pragma once
#include <optional>
#include <string>

#include "app/cli/image_io.h"
#include "image/file_formats.h"

namespace vx::cli {

using image::FileFormat;
using image::format_of;
using image::parse_format;

// load_image and save_image for a file in a format.
std::optional<std::string> load_image_as(const std::string& path, FileFormat format, Image& image);
std::optional<std::string> save_image_as(const std::string& path, const Image& image, bool force, FileFormat format);

}  // namespace vx::cli
