// F5 and F6 on the address fields: one step up or down, wrapping between 8
// and 2097151, printed over seven blanks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

std::uint32_t& address_of(int field) {
    switch (field) {
    case 1: return code.addressA;
    case 2: return code.addressB;
    case 3: return code.addressC;
    default: return code.addressD;
    }
}

struct StepCase {
    int field;
    std::uint32_t before;
    int scan;  // F5 or F6
    std::uint32_t after;
    const char* shown;  // the field's seven columns and the one after them
};

const StepCase steps[] = {
    // Up to the top, then round to 8.
    {1, 2097150, key::f5, 2097151, "2097151 "},
    {2, 2097151, key::f5, 8, "8       "},
    // Down to 8, then round to the top.
    {3, 9, key::f6, 8, "8       "},
    {4, 8, key::f6, 2097151, "2097151 "},
    // 0 is a valid address but below the range.
    {1, 0, key::f5, 1, "1       "},
    {1, 0, key::f6, 2097151, "2097151 "},
    {2, 5, key::f5, 6, "6       "},
    {2, 7, key::f5, 8, "8       "},
    {3, 1, key::f6, 2097151, "2097151 "},
    {3, 7, key::f6, 2097151, "2097151 "},
    // Above the range (the record can hold it).
    {4, 3000000, key::f5, 8, "8       "},
    {4, 3000000, key::f6, 2999999, "2999999 "},
    {1, 12344, key::f5, 12345, "12345   "},
};

TEST(AddressStepping, StepsAndWraps) {
    for (const StepCase& c : steps) {
        SCOPED_TRACE("field " + std::to_string(c.field) + " from " + std::to_string(c.before) +
                     (c.scan == key::f5 ? " F5" : " F6"));
        Harness h;
        h.start();
        go_to_field(h, c.field);
        address_of(c.field) = c.before;
        h.extended(c.scan);
        EXPECT_EQ(address_of(c.field), c.after);
        const Place p = field_place[c.field];
        EXPECT_EQ(h.text(p.x, p.y, 8), c.shown);
        EXPECT_TRUE(cursor_on_field(h, c.field));
    }
}

TEST(AddressStepping, ShorterValueLeavesNoDigitsOfTheLongerOne) {
    Harness h;
    h.start();
    go_to_field(h, 2);
    code.addressB = 8;
    h.extended(key::f6);
    ASSERT_EQ(h.text(61, 4, 7), "2097151");
    code.addressB = 12344;
    h.extended(key::f5);
    EXPECT_EQ(h.text(61, 4, 9), "12345    ");
    // The other address on the row and the label between are untouched.
    EXPECT_EQ(h.text(29, 4, 20), "0            (b) Add");
}

TEST(AddressStepping, CountsFromZeroIntoTheRange) {
    Harness h;
    h.start();
    for (std::uint32_t expect = 1; expect <= 9; ++expect) {
        h.extended(key::f5);
        EXPECT_EQ(code.addressA, expect);
        EXPECT_EQ(h.text(29, 4, 2), std::to_string(expect) + " ");
    }
}

TEST(AddressStepping, DigitBuffersUntouched) {
    Harness h;
    h.start();
    h.type("12\t");  // field (a) holds 12, its digits right-justified
    go_to_field(h, 1);
    h.extended(key::f5);
    EXPECT_EQ(code.addressA, 13u);
    EXPECT_EQ(keysort[0], 2);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(value[0][k], k == 5 ? 1 : k == 6 ? 2 : 0) << k;
}

TEST(AddressStepping, OtherFieldsChangeNothing) {
    for (const int field : {5, 6, 7, 8, 9}) {
        for (const int scan : {key::f5, key::f6}) {
            SCOPED_TRACE("field " + std::to_string(field) + (scan == key::f5 ? " F5" : " F6"));
            Harness h;
            h.start();
            go_to_field(h, field);
            const Snapshot before = snapshot(h);
            const data record = code;
            h.extended(scan);
            EXPECT_EQ(snapshot(h), before);
            EXPECT_TRUE(same_record(record, code));
            EXPECT_TRUE(cursor_on_field(h, field));
        }
    }
}

}  // namespace
}  // namespace vx::test
