// The pager lock and the unlock prompt.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "tests/harness.h"
#include "tests/pager_fixture.h"

namespace vx::test {
namespace {

constexpr std::uint32_t code_value = 4711;

HarnessOptions locked(std::optional<std::uint32_t> unlock = code_value) {
    HarnessOptions o = with_pager();
    o.system.unlock_code = unlock;
    return o;
}

// A pager locked by someone else: the lock marker in word 19.
void lock(Harness& h) {
    sim::Words words;
    words.fill(0x1234);
    words[19] = 0x5AA5;
    load(h, words);
}

std::string screen_text(const Harness& h) {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += h.text(r);
    return s;
}

void alt_p_then(Harness& h, const std::string& typed) {
    h.extended(key::alt_p);
    h.type(typed);
}

struct Attempt {
    const char* name;
    bool f1;
    void (*keys)(Harness&);
    bool beep;
    friend void PrintTo(const Attempt& a, std::ostream* os) { *os << a.name; }
};

class Refused : public ::testing::TestWithParam<Attempt> {};

// Nothing on the screen tells that the pager is locked; every way but the
// right code ends the transaction silently with row 19 cleared.
TEST_P(Refused, NothingReadOrWrittenAndRowNineteenCleared) {
    const Attempt& a = GetParam();
    Harness h(locked());
    lock(h);
    h.start();
    const std::string before = screen_text(h);
    const std::string row20 = h.text(20);
    const auto beeps = h.beeps();
    h.extended(a.f1 ? key::f1 : key::f4);
    EXPECT_EQ(screen_text(h), before);  // waiting, nothing printed
    a.keys(h);
    EXPECT_EQ(passok, 0);
    EXPECT_EQ(password, 0u);  // a wrong number is not kept either
    EXPECT_EQ(h.text(19), std::string(80, ' '));
    EXPECT_EQ(h.text(20), row20);
    EXPECT_EQ(h.beeps(), beeps + (a.beep ? 1 : 0));
    EXPECT_EQ(chip(h).word(0), 0x1234);
    EXPECT_EQ(chip(h).word(19), 0x5AA5);
    EXPECT_EQ(code.addressA, 0u);
    EXPECT_EQ(h.cursor_x(), 29);  // back on field (a)
    EXPECT_EQ(h.cursor_y(), 4);
    EXPECT_TRUE(chip(h).faults().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Refused,
    ::testing::Values(
        Attempt{"enter_f1", true, [](Harness& h) { h.press(key::enter); }, false},
        Attempt{"enter_f4", false, [](Harness& h) { h.press(key::enter); }, false},
        Attempt{"f2_beeps", true, [](Harness& h) { h.extended(key::f2); }, true},
        Attempt{"wrong_code", true, [](Harness& h) { alt_p_then(h, "4712\r"); }, false},
        Attempt{"enter_alone", true, [](Harness& h) { alt_p_then(h, "\r"); }, false},
        Attempt{"esc_first", false, [](Harness& h) { alt_p_then(h, "\x1b"); }, false},
        Attempt{"esc_after_digits", true, [](Harness& h) { alt_p_then(h, "4711\x1b"); }, false},
        Attempt{"negative", true, [](Harness& h) { alt_p_then(h, "-4711\r"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lock, NoCodeConfiguredOpensNothing) {
    Harness h(locked(std::nullopt));
    lock(h);
    h.start();
    h.extended(key::f1);
    alt_p_then(h, "\r");
    EXPECT_EQ(chip(h).word(19), 0x5AA5);
    h.extended(key::f1);
    alt_p_then(h, "0\r");
    EXPECT_EQ(chip(h).word(19), 0x5AA5);
}

TEST(Lock, TheRightCodeLetsAWriteThroughAndThePagerThenReads) {
    Harness h(locked());
    lock(h);
    h.start();
    h.extended(key::f1);
    h.extended(key::alt_p);
    h.type("ab");  // letters before the first digit are dropped
    EXPECT_EQ(h.text(29, 4, 7), "0      ");
    h.type("47");
    EXPECT_EQ(h.text(29, 4, 7), "**     ");  // never the digits
    h.press(key::backspace);
    h.type("711");
    EXPECT_EQ(h.text(29, 4, 7), "****   ");
    h.press(key::enter);
    EXPECT_EQ(h.text(20).substr(0, 40), "    Write OK! Press any key to continus ");
    EXPECT_EQ(chip(h).word(19), 0xAAAA);
    h.press(key::enter);
    h.extended(key::f4);
    EXPECT_EQ(h.text(20).substr(0, 40), "   Read OK ! Press any Key to Continus  ");
    EXPECT_EQ(password, 0u) << "the number typed is cleared once the prompt has ended";
}

TEST(Lock, TheRightCodeOnAReadStillMeetsTheLockMarker) {
    Harness h(locked());
    lock(h);
    h.start();
    h.extended(key::f4);
    alt_p_then(h, "4711\r");
    EXPECT_EQ(passok, 1);
    EXPECT_EQ(h.text(20).substr(0, 41), "   Read Error! Press any Key to Continus ");
    h.press(key::enter);
    // The next transaction asks again.
    const std::string before = screen_text(h);
    h.extended(key::f4);
    EXPECT_EQ(screen_text(h), before);
    EXPECT_EQ(passok, 0);
    h.press(key::enter);
    EXPECT_EQ(h.text(19), std::string(80, ' '));
}

TEST(Lock, KeysBeyondTheSeventhAndExtendedKeysAreIgnored) {
    Harness h(locked(1234567));
    lock(h);
    h.start();
    h.extended(key::f1);
    h.extended(key::alt_p);
    h.type("1234567");
    h.extended(key::left);
    h.type("89");
    h.press(key::enter);
    EXPECT_EQ(chip(h).word(19), 0xAAAA) << "1234567 was taken, the rest dropped";
    EXPECT_EQ(password, 0u);
}

// A keypad Enter that sends a line feed ends the line, as the first key too.
TEST(Lock, ALineFeedEndsTheCodeAsEnterDoes) {
    for (const char* typed : {"4711\n", "\n"}) {
        SCOPED_TRACE(typed);
        Harness h(locked());
        lock(h);
        h.start();
        h.extended(key::f1);
        alt_p_then(h, typed);
        const bool right = typed[0] != '\n';
        EXPECT_EQ(chip(h).word(19), right ? 0xAAAA : 0x5AA5);
        EXPECT_EQ(h.text(20).substr(0, 13) == "    Write OK!", right) << h.text(20);
        // An entry of 0 is refused: the transaction has ended and cleared row 19.
        if (!right) {
            EXPECT_EQ(h.text(19), std::string(80, ' '));
        }
    }
}

TEST(Lock, AnUnlockCodeThroughALeadingMinus) {
    Harness h(locked(4294967295u));
    lock(h);
    h.start();
    h.extended(key::f1);
    alt_p_then(h, "-1\r");
    EXPECT_EQ(chip(h).word(19), 0xAAAA);
}

TEST(Lock, FromTheGreetingEditorThePromptStandsInTheBox) {
    Harness h(locked());
    lock(h);
    h.start();
    h.press(10);  // Ctrl+J: the greeting editor
    h.extended(key::f1);
    alt_p_then(h, "4711\r");
    EXPECT_EQ(h.text(31, 14, 7), "****   ");
    EXPECT_EQ(chip(h).word(19), 0xAAAA);
}

// Refused from inside the greeting editor: row 19 of the screen is cleared,
// not a row of the editor's window, and the greeting stays as it was.
TEST(Lock, RefusedFromTheGreetingEditorClearsRowNineteenOfTheScreen) {
    Harness h(locked());
    lock(h);
    h.start();
    h.press(10);
    h.extended(key::f1);
    h.press(key::enter);
    EXPECT_EQ(h.text(19), std::string(80, ' '));
    EXPECT_EQ(h.text(31, 14, 16), "  ALPHANUMERIC  ");
    EXPECT_EQ(h.text(31, 17, 16), std::string(16, ' '));
    EXPECT_EQ(h.cursor_x(), 29);
}

}  // namespace
}  // namespace vx::test
