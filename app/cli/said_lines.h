// The lines the voice says while one is alive, kept for a JSON report as
// well as said: each without the program's name.
#pragma once
#include <string>
#include <vector>

#include "platform/voice.h"

namespace vx::cli {

class SaidLines {
public:
    SaidLines();
    ~SaidLines();
    SaidLines(const SaidLines&) = delete;
    SaidLines& operator=(const SaidLines&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }
    // The one alive, or nullptr.
    static const SaidLines* current();

private:
    static void keep(std::string_view text);
    platform::VoiceSink before_;
    std::vector<std::string> lines_;
    std::string open_line_;
};

}  // namespace vx::cli
