// A paste that the terminal marks as one: into the field it was made in,
// whole or refused whole, never spread over the next fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/core.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

constexpr int baud_field = 5, frequency_field = 9, message_field = 10;

struct PasteCase {
    const char* name;
    int field;
    std::string before;  // typed on the field before the paste
    std::string text;
    std::string after;   // typed after it
    std::uint32_t a, b;  // addresses A and B afterwards
    float khz;
    int beeps;
    int next_field;      // where the cursor stands at the end
};

const PasteCase pastes[] = {
    {"digits start the entry and stay in it", 1, "", "1234", "", 0, 0, 931162.5f, 0, 1},
    {"ended by Enter", 1, "", "1234", "\r", 1234, 0, 931162.5f, 0, 2},
    {"a copied line's end is not typed", 1, "", "1234\r\n", "\r", 1234, 0, 931162.5f, 0, 2},
    {"seven digits fill the field", 1, "", "2097151", "", 2097151, 0, 931162.5f, 0, 2},
    {"eight digits are refused whole", 1, "", "12345678", "9\r", 9, 0, 931162.5f, 1, 2},
    {"a letter refuses it whole", 1, "", "12a4", "", 0, 0, 931162.5f, 1, 1},
    {"two lines are refused", 1, "", "12\r34", "", 0, 0, 931162.5f, 1, 1},
    {"an empty paste", 1, "", "", "", 0, 0, 931162.5f, 1, 1},
    {"into an entry begun", 2, "12", "34567", "", 0, 1234567, 931162.5f, 0, 3},
    {"more than the entry has room for", 2, "123", "45678", "\r", 0, 123, 931162.5f, 1, 3},
    {"into the frequency, comma and all", frequency_field, "", "439,9875", "\r", 0, 0, 439987.5f, 0, message_field},
    {"the frequency's nine characters", frequency_field, "", "931.16250", "", 0, 0, 931162.5f, 0, message_field},
    {"a frequency entry begins with a digit", frequency_field, "", ".5", "", 0, 0, 931162.5f, 1, frequency_field},
    {"ten characters are refused", frequency_field, "", "931.162500", "", 0, 0, 931162.5f, 1, frequency_field},
    {"inside the frequency entry", frequency_field, "43", "9.9875", "\r", 0, 0, 439987.5f, 0, message_field},
    {"the baud rate takes none", baud_field, "", "1", "", 0, 0, 931162.5f, 1, baud_field},
    {"longer than a terminal keeps", 1, "", std::string(300, '1'), "", 0, 0, 931162.5f, 1, 1},
};

TEST(Paste, IntoTheFieldItWasMadeIn) {
    for (const PasteCase& c : pastes) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, c.field);
        h.type(c.before);
        const std::uint64_t beeps = h.beeps();
        h.paste(c.text);
        h.type(c.after);
        ASSERT_FALSE(h.finished());
        EXPECT_EQ(code.addressA, c.a);
        EXPECT_EQ(code.addressB, c.b);
        EXPECT_EQ(code.addressC, 0u) << "nothing spread into the fields after";
        EXPECT_EQ(Frequncy, c.khz);
        EXPECT_EQ(h.beeps() - beeps, static_cast<std::uint64_t>(c.beeps));
        if (c.next_field == 1 || c.next_field == frequency_field) {
            // Still on the field, in its entry or waiting for one.
            EXPECT_EQ(h.cursor_y(), field_place[c.next_field].y);
        } else {
            EXPECT_TRUE(cursor_on_field(h, c.next_field)) << h.cursor_x() << "," << h.cursor_y();
        }
    }
}

// A refused paste leaves a field's value as it was and the field waits.
TEST(Paste, RefusedLeavesTheValueOnTheScreen) {
    Harness h;
    h.start();
    h.type("1000\r");
    go_to_field(h, 1);
    const std::string row4 = h.text(4);
    h.paste("99999999");
    EXPECT_EQ(h.text(4), row4);
    EXPECT_EQ(code.addressA, 1000u);
    EXPECT_TRUE(cursor_on_field(h, 1));
}

// In the greeting editor a paste types as keys do: its printable
// characters, on from the position, over the line's end.
TEST(Paste, TheGreetingTypesIt) {
    Harness h;
    h.start();
    go_to_field(h, message_field);
    h.type("AB");
    h.paste("HELLO\tWORLD\r\nAND MORE THAN A LINE");
    std::string line1, line2;
    for (int c = 0; c < 16; ++c) {
        line1 += static_cast<char>(code.message[0][c]);
        line2 += static_cast<char>(code.message[1][c]);
    }
    EXPECT_EQ(line1, "ABHELLOWORLDAND ");
    EXPECT_EQ(line2.substr(0, 16), "MORE THAN A LINE");
    EXPECT_EQ(h.text(14).substr(30, 16), line1);
    // Still in the editor: the next key types on line 3.
    h.type("Z");
    EXPECT_EQ(static_cast<char>(code.message[2][0]), 'Z');
}

}  // namespace
}  // namespace vx::test
