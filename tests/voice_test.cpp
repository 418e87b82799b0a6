#include "platform/voice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string caught;
void catch_line(std::string_view text) { caught += text; }

TEST(Voice, EveryLineCarriesTheProgramNameOnce) {
    caught.clear();
    vx::platform::set_voice_sink(catch_line);
    vx::platform::say("the pager is locked");
    vx::platform::sayf("word %d: pager 0x%04X", 19, 0x5AA5);
    vx::platform::say_start("unlock code: ");
    vx::platform::set_voice_sink(nullptr);
    EXPECT_EQ(caught,
              "vxprog: the pager is locked\n"
              "vxprog: word 19: pager 0x5AA5\n"
              "vxprog: unlock code: ");
}

}  // namespace
