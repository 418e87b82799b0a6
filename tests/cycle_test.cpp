// The field cycle and its key dispatch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "tests/harness.h"

namespace vx::test {
namespace {

struct Place {
    int x, y;
};
constexpr Place field_place[11] = {{0, 0},  {29, 4}, {61, 4}, {29, 5},  {61, 5}, {29, 8},
                                   {63, 8}, {29, 9}, {63, 9}, {29, 10}, {31, 14}};

int field_at_cursor(const Harness& h) {
    for (int f = 1; f <= 10; ++f)
        if (h.cursor_x() == field_place[f].x && h.cursor_y() == field_place[f].y) return f;
    return 0;
}

// Ctrl with a field's letter jumps to that field.
void go_to(Harness& h, int field) {
    h.press(field);
    ASSERT_EQ(field_at_cursor(h), field);
}

struct KeyCase {
    const char* name;
    int from;
    bool extended;
    int code;
    int to;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class Dispatch : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Dispatch, LeadsToTheField) {
    const KeyCase& c = GetParam();
    Harness h;
    h.start();
    go_to(h, c.from);
    if (c.extended)
        h.extended(c.code);
    else
        h.press(c.code);
    EXPECT_EQ(field_at_cursor(h), c.to);
    EXPECT_EQ(col, field_place[c.to].x);
    EXPECT_EQ(row, field_place[c.to].y);
    EXPECT_EQ(list, c.to);
}

constexpr bool plain = false, ext = true;

INSTANTIATE_TEST_SUITE_P(
    Keys, Dispatch,
    ::testing::Values(
        // Ctrl+letter jumps; Ctrl+H is Backspace, Ctrl+I is Tab.
        KeyCase{"ctrl_a", 6, plain, 1, 1}, KeyCase{"ctrl_b", 6, plain, 2, 2}, KeyCase{"ctrl_c", 6, plain, 3, 3},
        KeyCase{"ctrl_d", 7, plain, 4, 4}, KeyCase{"ctrl_e", 1, plain, 5, 5}, KeyCase{"ctrl_f", 9, plain, 6, 6},
        KeyCase{"ctrl_g", 2, plain, 7, 7},
        KeyCase{"backspace", 1, plain, 8, 8}, KeyCase{"tab", 3, plain, 9, 9}, KeyCase{"ctrl_o", 3, plain, 15, 9},
        KeyCase{"ctrl_k", 5, plain, 11, 1}, KeyCase{"ctrl_l", 5, plain, 12, 1}, KeyCase{"ctrl_n", 5, plain, 14, 1},
        KeyCase{"ctrl_p", 5, plain, 16, 1},
        // Enter, F2, Right and a digit on an option field move on.
        KeyCase{"enter", 4, plain, 13, 5}, KeyCase{"f2", 6, ext, 60, 7}, KeyCase{"right", 3, ext, 77, 4},
        KeyCase{"digit_on_baud", 5, plain, '7', 6}, KeyCase{"digit_on_language", 8, plain, '0', 9},
        // Up and Left go back, never before field 1.
        KeyCase{"up_on_1", 1, ext, 72, 1}, KeyCase{"up_on_2", 2, ext, 72, 1}, KeyCase{"up_on_3", 3, ext, 72, 1},
        KeyCase{"up_on_8", 8, ext, 72, 6}, KeyCase{"left_on_1", 1, ext, 75, 1}, KeyCase{"left_on_5", 5, ext, 75, 4},
        KeyCase{"down_on_1", 1, ext, 80, 3}, KeyCase{"down_on_6", 6, ext, 80, 8},
        // Keys without meaning keep the field.
        KeyCase{"letter_a", 4, plain, 'a', 4}, KeyCase{"home", 2, ext, 71, 2}, KeyCase{"delete", 7, ext, 83, 7},
        KeyCase{"ctrl_q", 7, plain, 17, 7}, KeyCase{"space_on_address", 1, plain, ' ', 1},
        KeyCase{"space_on_frequency", 9, plain, ' ', 9}, KeyCase{"f5_on_option", 6, ext, 63, 6},
        KeyCase{"f6_on_frequency", 9, ext, 64, 9}, KeyCase{"f10", 3, ext, 68, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dispatch, EnterThenCtrlJGoOnAndToTheMessage) {
    Harness h;
    h.start();
    h.press(key::enter);
    EXPECT_EQ(field_at_cursor(h), 2);
    h.press(10);
    EXPECT_EQ(list, 10);
    EXPECT_EQ(field_at_cursor(h), 10);
}

TEST(Dispatch, DownOrRightFromFieldNineOrDownFromEightReachesTheMessage) {
    for (const auto& [from, scan] : {std::pair{8, key::down}, {9, key::down}, {9, key::right}}) {
        Harness h;
        h.start();
        go_to(h, from);
        h.extended(scan);
        EXPECT_EQ(list, 10) << from << " " << scan;
        EXPECT_EQ(field_at_cursor(h), 10);
    }
}

TEST(Dispatch, EnterOnFieldNineReachesTheMessage) {
    Harness h;
    h.start();
    go_to(h, 9);
    h.press(key::enter);
    EXPECT_EQ(field_at_cursor(h), 10);
}

// A digit on an option field moves on and changes neither the settings nor
// the screen.
TEST(Dispatch, DigitsOnOptionFieldsChangeNothing) {
    Harness h;
    h.start();
    go_to(h, 5);
    std::string before;
    for (int r = 1; r <= 25; ++r) before += h.text(r);
    const data settings = code;
    for (const int digit : {'0', '5', '9', '3'}) h.press(digit);
    EXPECT_EQ(field_at_cursor(h), 9);
    std::string after;
    for (int r = 1; r <= 25; ++r) after += h.text(r);
    EXPECT_EQ(after, before);
    EXPECT_EQ(std::memcmp(&settings, &code, sizeof code), 0);
}

TEST(Dispatch, EscOnAnyFieldEndsTheProgram) {
    for (int field = 1; field <= 9; field += 4) {
        Harness h;
        h.start();
        go_to(h, field);
        h.press(key::esc);
        EXPECT_TRUE(h.finished());
        EXPECT_EQ(h.status(), 0);
    }
}

TEST(Dispatch, ControlKeysArriveAsKeysAndNothingElse) {
    Harness h;
    h.start();
    go_to(h, 5);
    h.press(19);  // Ctrl+S
    h.press(26);  // Ctrl+Z
    EXPECT_FALSE(h.finished());
    EXPECT_EQ(field_at_cursor(h), 5);
}

}  // namespace
}  // namespace vx::test
