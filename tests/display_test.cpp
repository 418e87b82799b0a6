// The redraw of every value from the settings.
#include <gtest/gtest.h>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "screen/screen.h"
#include "tests/harness.h"

namespace vx::test {
namespace {

// The program is parked at a key wait of field (a), so the test can call the
// system's own functions on its screen.
class Display : public ::testing::Test {
protected:
    void SetUp() override { h.start(); }
    Harness h;
};

TEST_F(Display, ValuesAtTheirPlacesWithTheColoursOfTheirAreas) {
    code.addressA = 2097151;
    code.addressB = 1234567;
    code.addressC = 8;
    code.addressD = 0;
    eepary[9] = 0x9000;
    eepary[17] = 0x8000 | 0x5000 | 0x10;
    const std::int16_t digits[9] = {4, 3, 9, 46, 9, 8, 7, 5, 3};
    for (int k = 0; k < 9; ++k) valuex[0][k] = digits[k];
    code.message[3][0] = 'X';
    code.message[3][15] = 'Y';
    textcolor(10);
    display_back();

    EXPECT_EQ(h.text(29, 4, 13), "2097151      ");
    EXPECT_EQ(h.text(61, 4, 9), "1234567  ");
    EXPECT_EQ(h.text(29, 5, 13), "8            ");
    EXPECT_EQ(h.text(61, 5, 9), "0        ");
    EXPECT_EQ(h.text(29, 8, 5), "2400 ");
    EXPECT_EQ(h.text(63, 8, 1), "1");
    EXPECT_EQ(h.text(29, 9, 8), "Negative");
    EXPECT_EQ(h.text(63, 9, 10), "Italian   ");
    // The fifth decimal place is not printed: column 37 keeps the static 0.
    EXPECT_EQ(h.text(29, 10, 13), "439.98750 MHz");
    EXPECT_EQ(h.text(31, 14, 16), "  ALPHANUMERIC  ");
    EXPECT_EQ(h.text(31, 17, 16), "X              Y");
    EXPECT_EQ(h.text(30, 17, 1), "\xB3");
    EXPECT_EQ(h.text(47, 17, 1), "\xB3");

    // Cleared areas take colour 10; printed-over static text keeps colour 7.
    for (int c = 29; c <= 38; ++c) EXPECT_EQ(h.attr(c, 4), 10) << c;
    EXPECT_EQ(h.attr(39, 4), 7);
    for (int c = 61; c <= 68; ++c) EXPECT_EQ(h.attr(c, 5), 10) << c;
    EXPECT_EQ(h.attr(69, 5), 7);
    for (int r = 14; r <= 17; ++r)
        for (int c = 31; c <= 46; ++c) EXPECT_EQ(h.attr(c, r), 10) << c << "," << r;
    EXPECT_EQ(h.attr(29, 8), 7);
    EXPECT_EQ(h.attr(63, 8), 7);
    EXPECT_EQ(h.attr(29, 9), 7);
    EXPECT_EQ(h.attr(29, 10), 7);
    EXPECT_EQ(h.attr(63, 9), 7);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(Display, BaudBitsZeroLeaveTheOldText) {
    eepary[17] = 0x20;
    display_back();
    EXPECT_EQ(h.text(29, 8, 5), "512  ");  // "512 " over "1200" leaves the blank
    eepary[17] = 0;
    display_back();
    EXPECT_EQ(h.text(29, 8, 5), "512  ");
}

TEST_F(Display, ShorterTextsLeaveOnlyBlanksBehind) {
    eepary[17] = 0x4000 | 0x30;
    display_back();
    EXPECT_EQ(h.text(63, 9, 10), "Swedish   ");
    eepary[17] = 0x0000 | 0x30;
    display_back();
    EXPECT_EQ(h.text(63, 9, 10), "English   ");
    eepary[17] = 0x6000 | 0x30;
    display_back();
    EXPECT_EQ(h.text(63, 9, 10), "Russian   ");
    eepary[17] = 0x1000 | 0x30;
    display_back();
    EXPECT_EQ(h.text(63, 9, 10), "France    ");
}

TEST_F(Display, ADigitAboveNineShiftsTheFrequency) {
    valuex[0][1] = 14;
    display_back();
    EXPECT_EQ(h.text(29, 10, 14), "9141.1625 MHz ");
}

TEST_F(Display, MessageBytesBelowThirtyTwoAreCells) {
    code.message[0][0] = 7;
    code.message[0][1] = 13;
    code.message[0][2] = 0;
    const auto beeps = h.beeps();
    display_back();
    EXPECT_EQ(h.screen().at(31, 14).ch, 7);
    EXPECT_EQ(h.screen().at(32, 14).ch, 13);
    EXPECT_EQ(h.screen().at(33, 14).ch, 0);
    EXPECT_EQ(h.text(34, 14, 13), "LPHANUMERIC  ");
    EXPECT_EQ(h.beeps(), beeps);
}

}  // namespace
}  // namespace vx::test
