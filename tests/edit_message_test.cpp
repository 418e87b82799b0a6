// The greeting message editor on field (j): overtyping, the arrows, Backspace,
// and the ways out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/core.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

constexpr int message_field = 10;
constexpr int bs = key::backspace;

const char* const start_lines[4] = {"  ALPHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ",
                                    "                "};

std::string stored_line(int line) {
    std::string s;
    for (int c = 0; c < 16; ++c) s += static_cast<char>(code.message[line - 1][c]);
    return s;
}

std::string shown_line(const Harness& h, int line) { return h.text(31, 13 + line, 16); }

// The editing position is where the cursor waits for the next key.
void expect_position(const Harness& h, int line, int column) {
    EXPECT_EQ(h.cursor_x(), 30 + column);
    EXPECT_EQ(h.cursor_y(), 13 + line);
}

void expect_screen_equals_record(const Harness& h) {
    for (int l = 1; l <= 4; ++l) EXPECT_EQ(shown_line(h, l), stored_line(l)) << "line " << l;
}

Keys repeat(const Keys& k, int times) {
    Keys all;
    for (int i = 0; i < times; ++i) all = all + k;
    return all;
}

struct EditCase {
    const char* name;
    Keys keys;
    const char* lines[4];
    int line, column;  // position afterwards
};

const EditCase edits[] = {
    {"HELLO", typed("HELLO"), {"HELLOHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ", "                "}, 1, 6},
    {"seventeen characters wrap to line 2", typed("ABCDEFGHIJKLMNOPQ"),
     {"ABCDEFGHIJKLMNOP", "Q 4-LINE PAGER  ", "    [POCSAG]    ", "                "}, 2, 2},
    {"the last cell leads back to the first", ext(key::down) + ext(key::down) + ext(key::down) +
                                                  repeat(ext(key::right), 15) + typed("Z"),
     {"  ALPHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ", "               Z"}, 1, 1},
    {"sixty-five characters go round once", typed(std::string(64, '.') + "*"),
     {"*...............", "................", "................", "................"}, 1, 2},
    {"space and tilde are written", typed(" ~"), {" ~ALPHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ",
                                                  "                "}, 1, 3},
    // The arrows stop at the edges of the text.
    {"Left and Up at the first cell", ext(key::left) + ext(key::up), {}, 1, 1},
    {"Right stops at column 16", repeat(ext(key::right), 17), {}, 1, 16},
    {"Down stops at line 4", repeat(ext(key::down), 4), {}, 4, 1},
    {"arrows inside the text", ext(key::down) + ext(key::right) + ext(key::right) + ext(key::up) + ext(key::down) +
                                   ext(key::left),
     {}, 2, 2},
    {"typing from a moved position", ext(key::down) + ext(key::down) + ext(key::right) + typed("xy"),
     {"  ALPHANUMERIC  ", "  4-LINE PAGER  ", " xy [POCSAG]    ", "                "}, 3, 4},
    // Backspace goes back one cell and blanks it; from column 1 it goes to
    // the end of the line above; at the first cell it does nothing.
    {"Backspace at the first cell", Keys{bs}, {}, 1, 1},
    {"Backspace after HELLO", typed("HELLO") + Keys{bs, bs},
     {"HEL  HANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ", "                "}, 1, 4},
    {"Backspace from column 1 of line 2", typed("ABCDEFGHIJKLMNOPQ") + Keys{bs, bs},
     {"ABCDEFGHIJKLMNO ", "  4-LINE PAGER  ", "    [POCSAG]    ", "                "}, 1, 16},
    {"Backspace from column 1 of line 4", ext(key::down) + ext(key::down) + repeat(ext(key::right), 14) +
                                               typed("ab") + Keys{bs},
     {"  ALPHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]  a ", "                "}, 3, 16},
    {"Backspace across a line", ext(key::down) + Keys{bs, bs, bs},
     {"  ALPHANUMERI   ", "  4-LINE PAGER  ", "    [POCSAG]    ", "                "}, 1, 14},
};

TEST(MessageEditor, TypingMovingAndBackspace) {
    for (const EditCase& c : edits) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, message_field);
        const Snapshot before = snapshot(h);
        feed(h, c.keys);
        ASSERT_FALSE(h.finished());
        for (int l = 1; l <= 4; ++l) {
            const char* want = c.lines[0] ? c.lines[l - 1] : start_lines[l - 1];
            EXPECT_EQ(stored_line(l), want) << "line " << l;
        }
        expect_screen_equals_record(h);
        expect_position(h, c.line, c.column);
        if (!c.lines[0]) {
            EXPECT_EQ(snapshot(h).text, before.text);
        }
        // The box around the text is never written.
        EXPECT_EQ(h.text(30, 18, 19), "\xC0" + std::string(16, '\xC4') + "\xD9 ");
        for (int y = 14; y <= 17; ++y) {
            EXPECT_EQ(h.text(30, y, 1), "\xB3");
            EXPECT_EQ(h.text(47, y, 2), "\xB3 ");
        }
    }
}

// Typed characters and the blanks of Backspace are console writes in the
// current colour.
TEST(MessageEditor, WritesInTheCurrentColour) {
    Harness h;
    h.start();
    go_to_field(h, message_field);
    h.type("AB");
    h.press(bs);
    EXPECT_EQ(h.attr(31, 14), 7);
    EXPECT_EQ(h.attr(32, 14), 7);
    EXPECT_EQ(h.beeps(), 0u);
}

TEST(MessageEditor, IgnoredBytesAndKeys) {
    Keys ignored{key::enter, 127, 128, 200, 255};
    for (int ctrl = 1; ctrl <= 26; ++ctrl)
        if (ctrl != bs && ctrl != key::tab) ignored.push_back(ctrl);
    for (const int scan : {key::home, key::del, key::f2, key::f5, key::f6, 79, 73, 81, 82})
        ignored = ignored + ext(scan);
    Harness h;
    h.start();
    go_to_field(h, message_field);
    h.type("AB");  // somewhere other than the first cell
    const Snapshot before = snapshot(h);
    for (const int k : ignored) {
        SCOPED_TRACE(k);
        feed(h, Keys{k});
        ASSERT_FALSE(h.finished());
        EXPECT_EQ(snapshot(h), before);
        expect_position(h, 1, 3);
    }
    EXPECT_EQ(stored_line(1), "ABALPHANUMERIC  ");
    h.type("C");
    EXPECT_EQ(stored_line(1), "ABCLPHANUMERIC  ");
}

// Tab leaves with the text as typed; the cycle goes on at field (a), and the
// next visit starts at the first cell again.
TEST(MessageEditor, TabLeavesToFieldA) {
    Harness h;
    h.start();
    go_to_field(h, message_field);
    h.type("HI");
    h.press(key::tab);
    EXPECT_TRUE(cursor_on_field(h, 1));
    EXPECT_EQ(stored_line(1), "HIALPHANUMERIC  ");
    h.type("8\r");
    EXPECT_EQ(code.addressA, 8u);
    go_to_field(h, message_field);
    expect_position(h, 1, 1);
    h.type("J");
    EXPECT_EQ(stored_line(1), "JIALPHANUMERIC  ");
}

// F1 and F4 run their transaction from inside the editor and leave it, the
// whole screen the window again, the field cycle starting over at (a).
TEST(MessageEditor, TransactionKeysLeaveToFieldA) {
    for (const int scan : {key::f1, key::f4}) {
        SCOPED_TRACE(scan == key::f1 ? "F1" : "F4");
        Harness h;
        h.start();
        go_to_field(h, message_field);
        h.type("HI");
        h.extended(scan);
        acknowledge_transaction(h);
        ASSERT_FALSE(h.finished());
        EXPECT_TRUE(cursor_on_field(h, 1)) << h.cursor_x() << "," << h.cursor_y();
        // The keys now belong to field (a), not to the editor.
        h.type("9\r");
        EXPECT_EQ(code.addressA, 9u);
        EXPECT_TRUE(cursor_on_field(h, 2));
    }
}

TEST(MessageEditor, EscEndsTheProgram) {
    Harness h;
    h.start();
    go_to_field(h, message_field);
    h.type("HI");
    h.press(key::esc);
    EXPECT_TRUE(h.finished());
    EXPECT_EQ(h.status(), 0);
}

// Reached from the frequency entry, the editor works on the same text.
TEST(MessageEditor, ReachedAfterTheFrequencyEntry) {
    Harness h;
    h.start();
    go_to_field(h, 9);
    h.type("931.16250");
    expect_position(h, 1, 1);
    h.type("X");
    EXPECT_EQ(stored_line(1), "X ALPHANUMERIC  ");
    expect_screen_equals_record(h);
}

}  // namespace
}  // namespace vx::test
