// The options of a series as the command line gives them, before they are
// checked against each other and the template.
#pragma once
#include <optional>
#include <string>

namespace vx::cli {

struct SeriesOptions {
    std::optional<std::string> step[4];  // --address-a-step ... --address-d-step
    std::optional<std::string> count, until;
    std::optional<std::string> log, resume;
    std::optional<std::string> plan;  // --plan FILE: the pagers and their values, in place of the steps
    bool keep_going = false;
};

}  // namespace vx::cli
