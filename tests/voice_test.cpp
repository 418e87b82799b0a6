#include "platform/voice.h"

#include <gtest/gtest.h>

#include "app/cli/command_line.h"
#include "tests/sim_wire.h"
#include "tests/voice_heard.h"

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

namespace {

// Each level of the voice says its own lines and those below it, and
// nothing above; the result lines are said at every level.
TEST(Voice, EachLevelSaysWhatReachesIt) {
    using vx::platform::Level;
    struct Case {
        Level level;
        const char* said;
    };
    const Case cases[] = {
        {Level::result, "vxprog: verified\n"},
        {Level::narrative, "vxprog: opening /dev/parport0\nvxprog: verified\n"},
        {Level::detail, "vxprog: opening /dev/parport0\nvxprog: READ 0x11\nvxprog: verified\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        caught.clear();
        vx::platform::set_voice_sink(catch_line);
        vx::platform::set_voice_level(c.level);
        vx::platform::say_at(Level::narrative, "opening /dev/parport0");
        vx::platform::sayf_at(Level::detail, "READ 0x%02X", 0x11);
        vx::platform::say("verified");
        const bool heard[] = {vx::platform::heard(Level::result), vx::platform::heard(Level::narrative),
                              vx::platform::heard(Level::detail)};
        vx::platform::set_voice_level(Level::result);
        vx::platform::set_voice_sink(nullptr);
        EXPECT_EQ(caught, c.said);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(heard[k], k <= static_cast<int>(c.level)) << k;
    }
}

}  // namespace

namespace vx::test {
namespace {

// An unlocked write of a locked pager takes the code from the environment
// and sends it to the pager; at no level of the voice is it said, in
// decimal or in hex.
TEST(Voice, TheUnlockCodeIsSaidAtNoLevel) {
    for (const platform::Level level : {platform::Level::result, platform::Level::narrative, platform::Level::detail}) {
        SCOPED_TRACE(static_cast<int>(level));
        ScratchDir dir;
        std::string pager(128, '\xFF'), image(128, '\0');
        pager[38] = '\x5A';  // word 19: the pager is locked
        pager[39] = '\xA5';
        write_bytes(dir.file("pager.img"), pager);
        write_bytes(dir.file("new.img"), image);
        for (const char* name : {"VXPROG_SIM_PORTS", "VXPROG_SIM_FAULTS", "VXPROG_PARPORT", "VXPROG_TRACE"})
            ::unsetenv(name);
        ::setenv("VXPROG_ADAPTER", "sim", 1);
        ::setenv("VXPROG_SIM_CLOCK", "virtual", 1);
        ::setenv("VXPROG_PAGER", dir.file("pager.img").c_str(), 1);
        ::setenv("VXPROG_UNLOCK_CODE", "4711", 1);
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        std::vector<std::string> args = {"vxprog", "write", "--unlock", "--force", dir.file("new.img")};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int status = -1;
        std::string said;
        {
            const Heard heard(level);
            status = cli::run(static_cast<int>(args.size()), argv.data());
            said = heard.text();
        }
        for (const char* name : {"VXPROG_UNLOCK_CODE", "VXPROG_ADAPTER", "VXPROG_SIM_CLOCK", "VXPROG_PAGER", "XDG_STATE_HOME"})
            ::unsetenv(name);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(read_bytes(dir.file("pager.img")), image) << said;
        // The scratch directory's name may hold any digits.
        for (std::size_t at; (at = said.find(dir.path().string())) != std::string::npos;)
            said.erase(at, dir.path().string().size());
        for (const char* form : {"4711", "1267"})
            EXPECT_EQ(said.find(form), std::string::npos) << form << " in: " << said;
    }
}

}  // namespace
}  // namespace vx::test
