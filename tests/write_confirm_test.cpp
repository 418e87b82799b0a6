// F1 with a confirming key (inside screen or tmux, where PuTTY's NumLock
// arrives as F1): only Y lets the write go on; any other key, F1 again
// included, leaves the pager alone.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "tests/edit_support.h"
#include "tests/pager_fixture.h"

namespace vx::test {
namespace {

constexpr const char* asked = "   Write the pager?  Y writes, any other key does not";
constexpr int message_field = 10;

HarnessOptions confirming(bool on) {
    HarnessOptions o = with_pager();
    o.system.confirm_write = on;
    return o;
}

bool written(Harness& h) { return chip(h).word(19) == 0xAAAA; }

struct Answer {
    const char* name;
    Keys keys;
    bool writes;
};

const Answer answers[] = {
    {"Y", typed("Y"), true},
    {"y", typed("y"), true},
    {"Enter", typed("\r"), false},
    {"F1 again (NumLock twice)", ext(key::f1), false},
    {"keypad digit", typed("1"), false},
    {"Esc does not end the program here", typed("\x1b"), false},
};

TEST(WriteConfirm, OnlyYWrites) {
    for (const int field : {1, message_field}) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(a.name) + (field == 1 ? " on field a" : " in the greeting editor"));
            Harness h(confirming(true));
            h.start();
            go_to_field(h, field);
            const int x = h.cursor_x(), y = h.cursor_y();
            h.extended(key::f1);
            EXPECT_EQ(h.text(20).substr(0, std::string(asked).size()), asked);
            EXPECT_FALSE(written(h)) << "nothing written before the answer";
            feed(h, a.keys);
            ASSERT_FALSE(h.finished());
            EXPECT_EQ(written(h), a.writes);
            if (a.writes) {
                EXPECT_EQ(h.text(20).substr(0, 13), "    Write OK!");
                continue;
            }
            // Row 20 is clear again and the cursor back where it was.
            EXPECT_EQ(h.text(20), std::string(80, ' '));
            EXPECT_EQ(h.cursor_x(), x);
            EXPECT_EQ(h.cursor_y(), y);
        }
    }
}

TEST(WriteConfirm, WithoutTheSettingF1WritesAtOnce) {
    Harness h(confirming(false));
    h.start();
    h.extended(key::f1);
    EXPECT_TRUE(written(h));
    EXPECT_EQ(h.text(20).substr(0, 13), "    Write OK!");
}

}  // namespace
}  // namespace vx::test
