#include "app/cli/said_lines.h"

namespace vx::cli {
namespace {

SaidLines* keeper = nullptr;
platform::VoiceSink passed_to = nullptr;

}  // namespace

const SaidLines* SaidLines::current() { return keeper; }

SaidLines::SaidLines() : before_(platform::voice_sink()) {
    keeper = this;
    passed_to = before_;
    platform::set_voice_sink(keep);
}

SaidLines::~SaidLines() {
    platform::set_voice_sink(before_);
    keeper = nullptr;
}

void SaidLines::keep(std::string_view text) {
    passed_to(text);
    for (char c : text) {
        if (c != '\n') {
            keeper->open_line_ += c;
            continue;
        }
        std::string line = std::move(keeper->open_line_);
        keeper->open_line_.clear();
        const std::string name = std::string(platform::program_name) + ": ";
        if (line.rfind(name, 0) == 0) line.erase(0, name.size());
        keeper->lines_.push_back(line);
    }
}

}  // namespace vx::cli
