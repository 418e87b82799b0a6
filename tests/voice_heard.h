// What the voice says at a level, caught for the scope of a test; the
// voice goes back to standard error and the result lines after it.
#pragma once
#include <string>
#include <string_view>

#include "platform/voice.h"

namespace vx::test {

class Heard {
public:
    explicit Heard(platform::Level level) {
        text().clear();
        platform::set_voice_sink([](std::string_view said) { text() += said; });
        platform::set_voice_level(level);
    }
    ~Heard() {
        platform::set_voice_level(platform::Level::result);
        platform::set_voice_sink(nullptr);
    }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    static std::string& text() {
        static std::string said;
        return said;
    }
};

}  // namespace vx::test
