#include "platform/voice.h"

#include <gtest/gtest.h>

#include "app/cli/command_line.h"

#include <string>
#include <vector>

namespace {

std::string caught;
void catch_line(std::string_view text) { caught += text; }

TEST(Voice, EveryLineCarriesTheProgramNameOnce) {
    caught.clear();
    vx::platform::set_voice_sink(catch_line);
    vx::platform::say("the pager is locked");
    vx::platform::sayf("word %d: pager 0x%04X", 19, 0x5AA5);
    vx::platform::say_start("unlock code: ");
    vx::platform::say_more("*******\n");
    vx::platform::set_voice_sink(nullptr);
    EXPECT_EQ(caught,
              "vxprog: the pager is locked\n"
              "vxprog: word 19: pager 0x5AA5\n"
              "vxprog: unlock code: *******\n");
    EXPECT_EQ(vx::platform::named("unlock code: "), "vxprog: unlock code: ");
}

// The command line's refusals reach the sink, the hint after them too, and
// nothing of them goes to standard error on its own.
TEST(Voice, TheCommandLineSpeaksThroughIt) {
    struct Case {
        std::vector<const char*> args;
        const char* said;
    };
    const Case cases[] = {
        {{"vxprog", "frobnicate"},
         "vxprog: unknown command 'frobnicate'\nTry 'vxprog --help' for more information.\n"},
        {{"vxprog", "verify"}, "vxprog: verify needs a FILE (- for standard input)\n"
                               "Try 'vxprog --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        caught.clear();
        vx::platform::set_voice_sink(catch_line);
        testing::internal::CaptureStderr();
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        const int status = vx::cli::run(static_cast<int>(c.args.size()), argv.data());
        const std::string direct = testing::internal::GetCapturedStderr();
        vx::platform::set_voice_sink(nullptr);
        EXPECT_EQ(status, 2) << c.args[1];
        EXPECT_EQ(caught, c.said);
        EXPECT_EQ(direct, "") << c.args[1];
    }
}

}  // namespace
