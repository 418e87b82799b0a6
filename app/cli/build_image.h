// An image built from the start settings (or another image) and values given
// on the command line, each typed into the screen's own editor and refused
// as the editor refuses it, packed by the system's own rules.
#pragma once
#include <optional>
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

struct ImageValues {
    std::optional<Image> from;  // the settings start from this image, not the start settings
    std::optional<std::string> address[4];
    std::optional<std::string> baud, antenna, polarity, language, frequency, message;
};

// Returns what was refused, or nothing; image holds the result.
std::optional<std::string> build_image(const ImageValues& values, Image& image);

}  // namespace vx::cli
