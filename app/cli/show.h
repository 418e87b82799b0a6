// What an EEPROM image holds, decoded as the screen names its fields: as
// text for a person, or as one JSON object for a script.
#pragma once
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

// source: where the words came from ("pager.img", "the pager at 0x378").
std::string show_text(const Image& image, const std::string& source);
// Built only with nlohmann-json; json_output() says whether this build has it.
std::string show_json(const Image& image, const std::string& source);
bool json_output();

}  // namespace vx::cli
