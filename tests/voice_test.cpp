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

// What a name may hold and how a line shows it: nothing that a terminal
// takes as a command gets through, and a printable name stays readable.
TEST(Voice, AShownValueEscapesWhatATerminalWouldAct) {
    struct Case {
        const char* name;
        std::string value, shown;
    };
    const Case cases[] = {
        {"ESC and BEL", "a\x1B]0;title\x07" "b", "a\\x1B]0;title\\x07" "b"},
        {"newline and carriage return", "a\nb\rc", "a\\x0Ab\\x0Dc"},
        {"DEL", "a\x7F", "a\\x7F"},
        {"UTF-8 letters kept", "b\xC3\xA9" "b\xC3\xA9.img", "b\xC3\xA9" "b\xC3\xA9.img"},
        {"a four-byte character kept", "\xF0\x9F\x93\x9F", "\xF0\x9F\x93\x9F"},
        {"a lone 8-bit CSI", "a\x9B" "2J", "a\\x9B2J"},
        {"CSI as a UTF-8 C1 control", "a\xC2\x9B" "2J", "a\\xC2\\x9B2J"},
        {"NBSP, the first character after the C1 controls", "\xC2\xA0", "\xC2\xA0"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a sequence cut short at the end", "x\xE2\x82", "x\\xE2\\x82"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"high bytes that start nothing", "\xFF\xFE", "\\xFF\\xFE"},
    };
    for (const Case& c : cases) EXPECT_EQ(vx::platform::shown_value(c.value), c.shown) << c.name;
    EXPECT_EQ(vx::platform::shown_value(std::string(100, 'x'), 80), std::string(80, 'x') + "...");
    EXPECT_EQ(vx::platform::shown_value("\xC3\xA9\xC3\xA9", 2), "\xC3\xA9...");
}

}  // namespace
