// The answers to the Alt and Meta mode queries, taken out of what the
// terminal sends at start, and the keys typed ahead among them kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/alt_modes.h"

namespace vx::platform::term {
namespace {

TEST(AltModes, AnswersTakenOutAndTypedKeysLeftInOrder) {
    struct Case {
        std::string bytes;
        int meta, alt;
        bool complete;
        std::string rest;
    } cases[] = {
        {"\x1b[?1036;2$y\x1b[?1039;1$y\x1b[?64;1;2c", 2, 1, true, ""},
        {"a\x1b[?1036;2$yb\x1b[?1039;4$y\x1b[Ac\x1b[?62c", 2, 4, true, "ab\x1b[Ac"},
        // Only DA1: a terminal without DECRQM.
        {"\x1b[?1;2c", -1, -1, true, ""},
        // Not yet complete: the partial answer stays for the next look.
        {"\x1b[?1036;2$y\x1b[?1039;2", 2, -1, false, "\x1b[?1039;2"},
        {"x\x1b[", -1, -1, false, "x\x1b["},
        // Answers that tell nothing (a Ps out of range, another mode) are
        // taken out all the same; what is no answer stays.
        {"\x1b[?1036;7$y\x1b[?1034;1$y\x1b[?1036$p", -1, -1, false, "\x1b[?1036$p"},
        {"\x1bOP\x1b[1;5A", -1, -1, false, "\x1bOP\x1b[1;5A"},
    };
    for (const Case& c : cases) {
        std::string bytes = c.bytes;
        const AltModes m = take_alt_mode_answers(bytes);
        EXPECT_EQ(m.meta, c.meta) << c.bytes.substr(1);
        EXPECT_EQ(m.alt, c.alt) << c.bytes.substr(1);
        EXPECT_EQ(m.complete, c.complete) << c.bytes.substr(1);
        EXPECT_EQ(bytes, c.rest) << c.bytes.substr(1);
    }
}

// Only a mode that is reset, and not for good, is set, and reset again.
TEST(AltModes, OnlyResetModesAreChangedAndPutBack) {
    struct Case {
        int meta, alt;
        const char* on;
        const char* back;
    } cases[] = {
        {2, 2, "\x1b[?1036h\x1b[?1039h", "\x1b[?1036l\x1b[?1039l"},
        {1, 2, "\x1b[?1039h", "\x1b[?1039l"},
        {0, 3, "", ""},
        {4, -1, "", ""},
        {-1, -1, "", ""},
    };
    for (const Case& c : cases) {
        AltModes m;
        m.meta = c.meta;
        m.alt = c.alt;
        EXPECT_EQ(alt_modes_on(m), c.on) << c.meta << " " << c.alt;
        EXPECT_EQ(alt_modes_back(m), c.back) << c.meta << " " << c.alt;
    }
}

}  // namespace
}  // namespace vx::platform::term
