// The cell screen: windows, console writes, formatted prints.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen.h"

namespace vx::platform {
namespace {

std::string row_text(const CellScreen& s, int y, int x = 1, int n = 80) {
    std::string t;
    for (int k = 0; k < n; ++k) t += static_cast<char>(s.at(x + k, y).ch);
    return t;
}

TEST(CellScreen, ConsoleWritesWrapAndScrollInsideTheWindow) {
    CellScreen s;
    s.window(10, 5, 13, 6);
    s.textcolor(12);
    s.cputs("abcd");
    EXPECT_EQ(row_text(s, 5, 10, 4), "abcd");
    EXPECT_EQ(s.cursor_y(), 6);
    // Writing the window's last cell wraps the cursor past its bottom row,
    // which scrolls the window at once.
    s.cputs("efgh");
    EXPECT_EQ(row_text(s, 5, 10, 4), "efgh");
    EXPECT_EQ(row_text(s, 6, 10, 4), "    ");
    s.cputs("i");
    EXPECT_EQ(row_text(s, 5, 10, 4), "efgh");
    EXPECT_EQ(row_text(s, 6, 10, 4), "i   ");
    EXPECT_EQ(s.at(10, 6).attr, 12);
    EXPECT_EQ(row_text(s, 5, 9, 1), " ");
    EXPECT_EQ(row_text(s, 5, 14, 1), " ");
}

TEST(CellScreen, LineFeedKeepsTheColumnCarriageReturnGoesToColumnOne) {
    CellScreen s;
    s.gotoxy(5, 2);
    s.cputs("ab\ncd\rX");
    EXPECT_EQ(row_text(s, 2, 5, 2), "ab");
    EXPECT_EQ(row_text(s, 3, 1, 10), "X     cd  ");
}

TEST(CellScreen, BellBeepsAndWritesNothing) {
    CellScreen s;
    s.gotoxy(3, 3);
    s.putch(7);
    EXPECT_EQ(s.beeps(), 1u);
    EXPECT_EQ(s.cursor_x(), 3);
    EXPECT_EQ(row_text(s, 3, 1, 5), "     ");
}

TEST(CellScreen, FormattedPrintKeepsTheCellAttributes) {
    CellScreen s;
    s.textcolor(10);
    s.gotoxy(1, 2);
    s.clreol();
    s.textcolor(9);
    s.gotoxy(1, 2);
    for (char c : std::string("OK\n")) s.print_byte(static_cast<std::uint8_t>(c));
    EXPECT_EQ(s.at(1, 2).attr, 10);
    EXPECT_EQ(s.at(3, 2).ch, '\n');  // a glyph, not a line feed
    EXPECT_EQ(s.at(3, 2).attr, 10);
}

TEST(CellScreen, FormattedPrintIgnoresTheWindowEdge) {
    CellScreen s;
    s.window(31, 14, 46, 17);
    s.gotoxy(1, 4);
    for (int k = 0; k < 16; ++k) s.print_byte('x');
    EXPECT_EQ(s.cursor_x(), 47);
    EXPECT_EQ(s.cursor_y(), 17);
    EXPECT_EQ(row_text(s, 16, 31, 16), std::string(16, ' '));  // no scroll
}

TEST(CellScreen, ClearingUsesTheCurrentAttributeWithinTheWindow) {
    CellScreen s;
    s.window(29, 4, 38, 5);
    s.textcolor(10);
    s.clreol();
    EXPECT_EQ(s.at(29, 4).attr, 10);
    EXPECT_EQ(s.at(38, 4).attr, 10);
    EXPECT_EQ(s.at(39, 4).attr, 7);
    s.textattr(0x1F);
    s.clrscr();
    EXPECT_EQ(s.at(29, 5).attr, 0x1F);
    EXPECT_EQ(s.at(29, 6).attr, 7);
}

TEST(CellScreen, BadWindowsAndPositionsAreIgnored) {
    CellScreen s;
    s.window(30, 13, 48, 18);
    s.window(0, 1, 80, 25);
    s.window(5, 5, 4, 6);
    s.window(1, 1, 81, 25);
    EXPECT_EQ(s.current_window().left, 30);
    s.gotoxy(2, 2);
    s.gotoxy(20, 1);
    s.gotoxy(1, 7);
    EXPECT_EQ(s.wherex(), 2);
    EXPECT_EQ(s.wherey(), 2);
}

TEST(CellScreen, TextColourKeepsTheBackground) {
    CellScreen s(0x1E);
    s.textcolor(12);
    EXPECT_EQ(s.attribute(), 0x1C);
    s.textcolor(0x8A);
    EXPECT_EQ(s.attribute(), 0x9A);
    s.textmode(3);
    EXPECT_EQ(s.attribute(), 0x1E);
}

}  // namespace
}  // namespace vx::platform
