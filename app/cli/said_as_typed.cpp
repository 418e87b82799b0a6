#include "app/cli/said_as_typed.h"

#include <string>

namespace vx::cli {
namespace {

const app::AdapterChoice* given = nullptr;
platform::VoiceSink passed_to = nullptr;

}  // namespace

SaidAsTyped::SaidAsTyped(const app::AdapterChoice& choice) : before_(platform::voice_sink()) {
    given = &choice;
    passed_to = before_;
    platform::set_voice_sink(pass);
}

SaidAsTyped::~SaidAsTyped() {
    platform::set_voice_sink(before_);
    given = nullptr;
}

void SaidAsTyped::pass(std::string_view text) { passed_to(app::as_typed(*given, std::string(text))); }

}  // namespace vx::cli
