// Digit entry on the address fields (a) to (d): up to seven digits, accepted
// when 0 or 8 to 2097151, otherwise refused and started over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/core.h"
#include "edit/edit.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

constexpr const char* refusal = "   ERROR !  Your Must Input 8 to 2097151";
constexpr int bs = key::backspace;

std::uint32_t& address_of(int field) {
    switch (field) {
    case 1: return code.addressA;
    case 2: return code.addressB;
    case 3: return code.addressC;
    default: return code.addressD;
    }
}

std::string padded(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

enum class Row19 { rule, refusal, blank };

struct EntryCase {
    const char* name;
    int field;
    Keys keys;         // the first digit starts the entry
    bool over;         // the entry has ended and the next field is selected
    std::uint32_t address;
    const char* shown;  // the seven digit columns and the one after them
    Row19 row19;
};

const EntryCase entries[] = {
    // Seven digits end the entry by themselves.
    {"top of the range", 1, typed("2097151"), true, 2097151, "2097151", Row19::rule},
    {"leading zeros", 1, typed("0000008"), true, 8, "0000008", Row19::rule},
    {"Enter", 1, typed("8\r"), true, 8, "8", Row19::rule},
    {"Tab", 3, typed("12\t"), true, 12, "12", Row19::rule},
    {"zero", 1, typed("0\r"), true, 0, "0", Row19::rule},
    // A line feed (a keypad Enter that sends LF) ends the entry as Enter.
    {"line feed", 2, typed("456\n"), true, 456, "456", Row19::rule},
    {"line feed after a refusal stores 0", 3, typed("7\n\n"), true, 0, "", Row19::refusal},
    // Refusals: the field is blanked and the entry waits on the same field;
    // the refused number stays in the record until the next attempt.
    {"one above the range", 1, typed("2097152"), false, 2097152, "", Row19::refusal},
    {"below 8", 2, typed("7\r"), false, 7, "", Row19::refusal},
    {"below 8 with zeros", 4, typed("0000007"), false, 7, "", Row19::refusal},
    {"Enter after a refusal stores 0", 1, typed("9999999\r"), true, 0, "", Row19::refusal},
    {"a new attempt clears the message", 2, typed("20971522097151"), true, 2097151, "2097151", Row19::blank},
    // Backspace.
    {"all digits taken back", 1, typed("123") + Keys{bs, bs, bs} + typed("\r"), true, 0, "", Row19::rule},
    {"last digit replaced", 1, typed("123") + Keys{bs} + typed("4\t"), true, 124, "124", Row19::rule},
    // The first digit after the field was emptied clears row 19, message or
    // rule.
    {"digit after emptying", 3, typed("1") + Keys{bs} + typed("9\r"), true, 9, "9", Row19::blank},
    {"Backspace with nothing typed", 1, typed("7\r") + Keys{bs} + typed("8\r"), true, 8, "8", Row19::blank},
    // Other keys are dropped; an extended key is judged byte by byte.
    {"ignored keys", 1,
     typed("1.a") + Keys{key::esc, key::space} + ext(key::up) + ext(key::f1) + ext(key::del) + ext(key::f5) +
         typed("2\r"),
     true, 12, "12", Row19::rule},
    {"Alt+N is 0 and the digit 1", 1, typed("1") + ext(49) + typed("\r"), true, 11, "11", Row19::rule},
    {"Alt+B is 0 and the digit 0", 2, typed("1") + ext(48) + typed("\r"), true, 10, "10", Row19::rule},
};

TEST(AddressEntry, Outcomes) {
    for (const EntryCase& c : entries) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, c.field);
        feed(h, c.keys);
        ASSERT_FALSE(h.finished());
        EXPECT_EQ(address_of(c.field), c.address);
        const Place p = field_place[c.field];
        EXPECT_EQ(h.text(p.x, p.y, 8), padded(c.shown, 8));
        if (c.over)
            EXPECT_TRUE(cursor_on_field(h, c.field + 1)) << h.cursor_x() << "," << h.cursor_y();
        else
            EXPECT_TRUE(cursor_on_field(h, c.field)) << h.cursor_x() << "," << h.cursor_y();
        // What a caller without the screen is told: a message left on row 19
        // by an attempt before the one taken is no refusal.
        EXPECT_EQ(entry_refusal, c.over ? vx::refusal::none : vx::refusal::address);
        switch (c.row19) {
        case Row19::rule: EXPECT_EQ(h.text(19), status_rule()); break;
        case Row19::refusal: EXPECT_EQ(h.text(19), padded(refusal, 80)); break;
        case Row19::blank: EXPECT_EQ(h.text(19), std::string(80, ' ')); break;
        }
    }
}

TEST(AddressEntry, AcceptedFieldEndsInTheNextField) {
    // After (d) comes the baud rate.
    Harness h;
    h.start();
    go_to_field(h, 4);
    h.type("8\r");
    EXPECT_EQ(code.addressD, 8u);
    EXPECT_TRUE(cursor_on_field(h, 5));
}

struct Justified {
    Keys keys;
    std::int16_t digits[7];
    int count;
};

TEST(AddressEntry, DigitsRightJustifiedOnlyInTheBuffer) {
    const Justified cases[] = {
        {typed("12\t"), {0, 0, 0, 0, 0, 1, 2}, 2},
        {typed("1234567"), {1, 2, 3, 4, 5, 6, 7}, 7},
        {typed("8\r"), {0, 0, 0, 0, 0, 0, 8}, 1},
        {typed("123") + Keys{bs} + typed("\r"), {0, 0, 0, 0, 0, 1, 2}, 2},
        {typed("5") + Keys{bs} + typed("\r"), {0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Justified& c : cases) {
        Harness h;
        h.start();
        go_to_field(h, 2);
        feed(h, c.keys);
        EXPECT_EQ(keysort[1], c.count);
        for (int k = 0; k < 7; ++k) EXPECT_EQ(value[1][k], c.digits[k]) << "cell " << k;
        // The buffers of the other fields are not used.
        for (int k = 0; k < 7; ++k) EXPECT_EQ(value[0][k], 0);
    }
}

TEST(AddressEntry, CursorFollowsTheDigits) {
    Harness h;
    h.start();
    go_to_field(h, 3);
    h.type("1");
    EXPECT_EQ(h.cursor_x(), 30);
    EXPECT_EQ(h.cursor_y(), 5);
    h.type("2");
    EXPECT_EQ(h.cursor_x(), 31);
    h.press(bs);
    EXPECT_EQ(h.cursor_x(), 30);
    EXPECT_EQ(h.text(29, 5, 3), "1  ");
}

// The message in colour 9 over the whole row, the field blanked, the cursor
// at its first column; the next digit clears the row in colour 7 first.
TEST(AddressEntry, RefusalMessageAndItsClearing) {
    Harness h;
    h.start();
    go_to_field(h, 2);
    h.type("2097152");
    EXPECT_EQ(h.text(19), padded(refusal, 80));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.attr(x, 19), 9) << x;
    // Seven digit columns and the one after them.
    EXPECT_EQ(h.text(42, 4, 27), "(b) Address B    : " + std::string(8, ' '));
    EXPECT_EQ(h.cursor_x(), 61);
    EXPECT_EQ(h.cursor_y(), 4);
    EXPECT_EQ(keysort[1], 0);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(value[1][k], 0) << k;

    h.type("3");
    EXPECT_EQ(h.text(19), std::string(80, ' '));
    for (int x = 1; x <= 80; ++x) EXPECT_EQ(h.attr(x, 19), 7) << x;
    EXPECT_EQ(h.text(61, 4, 8), "3       ");
    EXPECT_EQ(h.cursor_x(), 62);
}

// Starting an entry does not clear row 19: a message from an earlier entry
// stays through an accepted one.
TEST(AddressEntry, MessageStaysThroughTheNextEntry) {
    Harness h;
    h.start();
    h.type("7\r\r");  // refused, then 0 accepted
    ASSERT_TRUE(cursor_on_field(h, 2));
    h.type("2097151");
    EXPECT_EQ(code.addressB, 2097151u);
    EXPECT_EQ(h.text(19), padded(refusal, 80));
}

}  // namespace
}  // namespace vx::test
