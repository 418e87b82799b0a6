// While one is alive, every line said names the settings that -p gave as
// -p gave them, not as the variables they stand for: the adapters word
// their notes after the environment's names.
#pragma once
#include "app/adapter_choice.h"
#include "platform/voice.h"

namespace vx::cli {

class SaidAsTyped {
public:
    explicit SaidAsTyped(const app::AdapterChoice& choice);
    ~SaidAsTyped();
    SaidAsTyped(const SaidAsTyped&) = delete;
    SaidAsTyped& operator=(const SaidAsTyped&) = delete;

private:
    static void pass(std::string_view text);
    platform::VoiceSink before_;
};

}  // namespace vx::cli
