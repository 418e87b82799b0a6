// Digit entry on the frequency field (i) and the synthesizer counters that
// follow from it, in single precision.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/core.h"
#include "edit/edit.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

constexpr const char* n_message = "   ERROR !  N_Counter is not in range of [4032,262143]";
constexpr int bs = key::backspace;
constexpr int frequency_field = 9, message_field = 10;

std::string padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

enum class Row19 { rule, n_error, blank };

struct FrequencyCase {
    const char* name;
    Keys keys;  // the first digit starts the entry
    float khz;
    std::uint32_t n;
    std::uint32_t r;
    const char* shown;  // columns 29 to 37, before " MHz"
    Row19 row19;
};

const FrequencyCase frequencies[] = {
    // The ninth character ends the entry by itself.
    {"start frequency typed", typed("931.16250"), 931162.5f, 72781, 640, "931.16250", Row19::rule},
    {"eight characters and Enter", typed("931.1625\r"), 931162.5f, 72781, 640, "931.1625", Row19::rule},
    {"whole MHz and Tab", typed("931\t"), 931000.0f, 72768, 640, "931", Row19::rule},
    {"line feed ends it as Enter", typed("931.1625\n"), 931162.5f, 72781, 640, "931.1625", Row19::rule},
    // The keypad's decimal key of a comma layout: a point, stored as 46.
    {"comma as the point", typed("439,9875\r"), 439987.5f, 33487, 384, "439.9875", Row19::rule},
    {"comma out of place weighs 46", typed("93,11625\r"), 976162.5f, 76381, 640, "93.11625", Row19::rule},
    // Whatever stands at the decimal point's place is skipped; a '.'
    // elsewhere weighs 46.
    {"no decimal point", typed("9311625\r"), 931625.0f, 72818, 640, "9311625", Row19::rule},
    {"point one place early", typed("93.11625\r"), 976162.5f, 76381, 640, "93.11625", Row19::rule},
    // R changes at exactly 900 MHz; the sum is rounded to single precision.
    {"just below 900 MHz", typed("899.9999\r"), 899999.875f, 70287, 384, "899.9999", Row19::rule},
    {"900 MHz", typed("900.0000\r"), 900000.0f, 70288, 640, "900.0000", Row19::rule},
    // The lower end of N: 4032 is in range, 4031 is not.
    {"lowest N", typed("071.8000\r"), 71800.0f, 4032, 384, "071.8000", Row19::rule},
    {"N one below", typed("071.7999\r"), 71799.8984375f, 4031, 384, "", Row19::n_error},
    {"zero, N negative", typed("000.0000\r"), 0.0f, 4294965584u, 384, "", Row19::n_error},
    // The blanking covers eight columns; a ninth character stays visible.
    {"ninth character survives the blanking", typed("000.00007"), 0.0f, 4294965584u, 384, "        7",
     Row19::n_error},
    // A '.' typed first after emptying the field weighs 46 hundreds of MHz.
    {"point in the hundreds", typed("9") + Keys{bs} + typed(".00.0000\r"), 4600000.0f, 366288, 640, "", Row19::n_error},
    // The fifth decimal is shown and has no weight.
    {"fifth decimal", typed("931.16259"), 931162.5f, 72781, 640, "931.16259", Row19::rule},
    // Other keys are dropped; an extended key is judged byte by byte, so
    // Alt+C (scan code 46) types a point.
    {"ignored keys", typed("931a") + Keys{key::esc, key::space} + ext(key::up) + ext(key::f5) + typed(".1625\r"),
     931162.5f, 72781, 640, "931.1625", Row19::rule},
    {"Alt+C is a point", typed("931") + ext(46) + typed("1625\r"), 931162.5f, 72781, 640, "931.1625", Row19::rule},
    // Backspace.
    {"two characters taken back", typed("931.1") + Keys{bs, bs} + typed(".2\r"), 931200.0f, 72784, 640, "931.2",
     Row19::rule},
    {"emptied, then a digit clears row 19", typed("9") + Keys{bs} + typed("931.1625\r"), 931162.5f, 72781, 640,
     "931.1625", Row19::blank},
    {"Backspace with nothing typed", typed("9") + Keys{bs, bs} + typed("439.9875\r"), 439987.5f, 33487, 384,
     "439.9875", Row19::blank},
};

TEST(FrequencyEntry, FrequencyCountersAndScreen) {
    for (const FrequencyCase& c : frequencies) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, frequency_field);
        feed(h, c.keys);
        ASSERT_FALSE(h.finished());
        EXPECT_EQ(Frequncy, c.khz);
        EXPECT_EQ(N_Counter, c.n);
        EXPECT_EQ(R_Counter, c.r);
        EXPECT_EQ(h.text(29, 10, 13), padded(c.shown, 9) + " MHz");
        // The entry always ends; the message editor follows.
        EXPECT_TRUE(cursor_on_field(h, message_field)) << h.cursor_x() << "," << h.cursor_y();
        EXPECT_EQ(entry_refusal, c.row19 == Row19::n_error ? refusal::n_counter : refusal::none);
        switch (c.row19) {
        case Row19::rule: EXPECT_EQ(h.text(19), status_rule()); break;
        case Row19::n_error: EXPECT_EQ(h.text(19), padded(n_message, 80)); break;
        case Row19::blank: EXPECT_EQ(h.text(19), std::string(80, ' ')); break;
        }
    }
}

TEST(FrequencyEntry, CharactersStoredByPlace) {
    struct Stored {
        Keys keys;
        std::int16_t cells[9];
        int count;
    };
    const Stored cases[] = {
        {typed("931.16250"), {9, 3, 1, 46, 1, 6, 2, 5, 0}, 9},
        {typed("93.11625\r"), {9, 3, 46, 1, 1, 6, 2, 5, 0}, 8},
        {typed("931\t"), {9, 3, 1, 0, 0, 0, 0, 0, 0}, 3},
        {typed("931.1625") + Keys{bs, bs, bs} + typed("\r"), {9, 3, 1, 46, 1, 0, 0, 0, 0}, 5},
    };
    for (const Stored& c : cases) {
        Harness h;
        h.start();
        go_to_field(h, frequency_field);
        feed(h, c.keys);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(valuex[0][k], c.cells[k]) << "place " << k;
        EXPECT_EQ(keysort[0], c.count);
    }
}

// The start-frequency rule of the write holds only when the frequency is
// exactly 931162.5 kHz, so typing it back must give that value bit for bit.
TEST(FrequencyEntry, TypedBackToTheStartFrequency) {
    Harness h;
    h.start();
    go_to_field(h, frequency_field);
    h.type("439.9875\r");
    ASSERT_EQ(Frequncy, 439987.5f);
    h.press(key::tab);  // leave the message editor
    go_to_field(h, frequency_field);
    h.type("931.16250");
    EXPECT_EQ(Frequncy, 931162.5f);
    EXPECT_EQ(N_Counter, 72781u);
    EXPECT_EQ(R_Counter, 640u);
}

// The message in colour 9 over the whole row; colour 7 is back afterwards, so
// a character typed next in the message editor is in colour 7.
TEST(FrequencyEntry, NMessageColours) {
    Harness h;
    h.start();
    go_to_field(h, frequency_field);
    h.type("071.7999\r");
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.attr(x, 19), 9) << x;
    h.type("Q");
    EXPECT_EQ(h.text(31, 14, 1), "Q");
    EXPECT_EQ(h.attr(31, 14), 7);
}

// An entry starts without clearing row 19: the message stays through an
// entry whose counters are in range, until a digit is typed into an emptied
// field.
TEST(FrequencyEntry, MessageStaysUntilAnEmptiedFieldTakesADigit) {
    Harness h;
    h.start();
    go_to_field(h, frequency_field);
    h.type("000.0000\r");
    h.press(key::tab);
    go_to_field(h, frequency_field);
    h.type("931.1625\r");
    EXPECT_EQ(N_Counter, 72781u);
    EXPECT_EQ(h.text(19), padded(n_message, 80));
    h.press(key::tab);
    go_to_field(h, frequency_field);
    h.type("9");
    h.press(bs);
    EXPECT_EQ(h.text(29, 10, 9), std::string(9, ' '));
    EXPECT_EQ(h.text(19), padded(n_message, 80));
    h.type("8");
    EXPECT_EQ(h.text(19), std::string(80, ' '));
    EXPECT_EQ(h.text(29, 10, 1), "8");
}

// The frequency of the digits alone, as the read uses it: nothing shown, the
// counters left as they are.
TEST(FrequencyOfDigits, SilentConversion) {
    struct Digits {
        std::int16_t cells[9];
        float khz;
    };
    const Digits cases[] = {
        {{4, 3, 9, 46, 9, 8, 7, 5, 0}, 439987.5f},
        {{9, 3, 1, 46, 1, 6, 2, 5, 9}, 931162.5f},  // place 8 has no weight
        {{9, 3, 1, 7, 1, 6, 2, 5, 0}, 931162.5f},   // nor has place 3
        {{0, 7, 1, 46, 7, 9, 9, 9, 0}, 71799.8984375f},
        {{15, 15, 15, 46, 15, 15, 15, 15, 15}, 1666666.5f},  // nibbles read from a pager
    };
    for (const Digits& c : cases) {
        Harness h;
        h.start();
        const Snapshot before = snapshot(h);
        for (int k = 0; k < 9; ++k) valuex[0][k] = c.cells[k];
        N_Counter = 1234;
        R_Counter = 5678;
        frequency_of_digits();
        EXPECT_EQ(Frequncy, c.khz);
        EXPECT_EQ(N_Counter, 1234u);
        EXPECT_EQ(R_Counter, 5678u);
        EXPECT_EQ(snapshot(h), before);
    }
}

}  // namespace
}  // namespace vx::test
