#include <gtest/gtest.h>

#include "tests/harness.h"

namespace vx::test {
namespace {

TEST(StartScreen, ShowsTitle) {
    Harness h;
    h.start();
    EXPECT_EQ(h.text(1).substr(0, 64), "                   VX-4835M Address codeword EEPROM Programmer  ");
    EXPECT_EQ(h.cursor_x(), 29);
    EXPECT_EQ(h.cursor_y(), 4);
}

}  // namespace
}  // namespace vx::test
