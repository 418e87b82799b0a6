// The checks of a command's files before the pager is touched.
#pragma once
#include <optional>
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

// What a write would take without --force: an image this program wrote.
// Why not, or nothing.
std::optional<std::string> image_check(const Image& image);
// An output file is refused before anything is touched. Why, or nothing.
std::optional<std::string> output_check(const std::string& path, bool force);

}  // namespace vx::cli
