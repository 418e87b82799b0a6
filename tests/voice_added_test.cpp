// What a last step added to a list of diagnostics is said, and nothing
// that was there before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/voice.h"

namespace {

std::string heard;
void hear(std::string_view text) { heard += text; }

TEST(VoiceAdded, SaysTheLinesFromTheFirstNewOne) {
    const std::vector<std::string> lines{"/dev/parport0: opened", "/dev/parport0: release failed", "0x378: gone"};
    struct Case {
        std::size_t before;
        const char* said;
    };
    for (const Case& c : {Case{0, "vxprog: /dev/parport0: opened\nvxprog: /dev/parport0: release failed\nvxprog: 0x378: gone\n"},
                          Case{2, "vxprog: 0x378: gone\n"}, Case{3, ""}, Case{7, ""}}) {
        heard.clear();
        vx::platform::set_voice_sink(hear);
        vx::platform::say_added(lines, c.before);
        vx::platform::set_voice_sink(nullptr);
        EXPECT_EQ(heard, c.said) << c.before;
    }
}

}  // namespace
