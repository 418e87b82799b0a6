#include "platform/screen.h"

namespace vx::platform {

CellScreen::CellScreen(std::uint8_t normal_attribute)
    : attr_(normal_attribute), normal_(normal_attribute) {
    for (auto& line : cells_)
        for (auto& cell : line) cell = Cell{' ', normal_attribute};
}

// As a PC console does, a window that does not fit the screen is refused and
// the old one stays.
void CellScreen::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > columns || bottom > rows || left > right || top > bottom)
        return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    x_ = left_;
    y_ = top_;
    changed();
}

void CellScreen::gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > right_ - left_ + 1 || y > bottom_ - top_ + 1) return;
    x_ = left_ + x - 1;
    y_ = top_ + y - 1;
    changed();
}

void CellScreen::clrscr() {
    for (int y = top_; y <= bottom_; ++y)
        for (int x = left_; x <= right_; ++x) cells_[y - 1][x - 1] = Cell{' ', attr_};
    x_ = left_;
    y_ = top_;
    changed();
}

void CellScreen::clreol() {
    if (y_ < 1 || y_ > rows) return;
    for (int x = x_; x <= right_ && x <= columns; ++x) cells_[y_ - 1][x - 1] = Cell{' ', attr_};
    changed();
}

// The blink bit travels with the colour; the background is kept.
void CellScreen::textcolor(int colour) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x8F));
}

// Mode 3 is the 80 x 25 colour text mode; setting a mode clears the screen.
void CellScreen::textmode(int) {
    left_ = 1;
    top_ = 1;
    right_ = columns;
    bottom_ = rows;
    attr_ = normal_;
    clrscr();
}

void CellScreen::cputs(const char* text) {
    while (*text) putch(static_cast<unsigned char>(*text++));
}

void CellScreen::scroll_window() {
    for (int y = top_; y < bottom_; ++y)
        for (int x = left_; x <= right_; ++x) cells_[y - 1][x - 1] = cells_[y][x - 1];
    for (int x = left_; x <= right_; ++x) cells_[bottom_ - 1][x - 1] = Cell{' ', attr_};
}

void CellScreen::advance_in_window() {
    if (++x_ > right_) {
        x_ = left_;
        if (++y_ > bottom_) {
            y_ = bottom_;
            scroll_window();
        }
    }
}

void CellScreen::putch(int c) {
    switch (c & 0xFF) {
    case 7:
        ++beeps_;
        break;
    case 8:
        if (x_ > left_) --x_;
        break;
    case 10:
        if (++y_ > bottom_) {
            y_ = bottom_;
            scroll_window();
        }
        break;
    case 13:
        x_ = left_;
        break;
    default:
        if (x_ >= 1 && x_ <= columns && y_ >= 1 && y_ <= rows)
            cells_[y_ - 1][x_ - 1] = Cell{static_cast<std::uint8_t>(c), attr_};
        advance_in_window();
    }
    changed();
}

// A formatted print goes the way the video BIOS teletype goes: it knows the
// cursor but not the text window, so it wraps at the screen's edge and the
// cursor may stop outside the window.
void CellScreen::print_byte(std::uint8_t c) {
    if (x_ >= 1 && x_ <= columns && y_ >= 1 && y_ <= rows) cells_[y_ - 1][x_ - 1].ch = c;
    if (++x_ > columns) {
        x_ = 1;
        if (++y_ > rows) {
            y_ = rows;
            for (int y = 1; y < rows; ++y)
                for (int x = 1; x <= columns; ++x) cells_[y - 1][x - 1] = cells_[y][x - 1];
            for (int x = 1; x <= columns; ++x) cells_[rows - 1][x - 1] = Cell{' ', cells_[rows - 1][x - 1].attr};
        }
    }
    changed();
}

}  // namespace vx::platform
