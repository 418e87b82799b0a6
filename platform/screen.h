// The 80 x 25 text screen as cells of a character code and an attribute, with
// the text window, the cursor and the current attribute of a PC console. It is
// the one source of truth for what the screen shows; front ends only copy it.
#pragma once
#include <cstdint>

namespace vx::platform {

struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 7;
};

class CellScreen {
public:
    static constexpr int columns = 80;
    static constexpr int rows = 25;

    explicit CellScreen(std::uint8_t normal_attribute = 7);

    void window(int left, int top, int right, int bottom);
    void gotoxy(int x, int y);
    int wherex() const { return x_ - left_ + 1; }
    int wherey() const { return y_ - top_ + 1; }
    void clrscr();
    void clreol();
    void textcolor(int colour);
    void textattr(int attribute) { attr_ = static_cast<std::uint8_t>(attribute); }
    void textmode(int mode);
    void cputs(const char* text);
    void putch(int c);
    // A byte of a formatted print: a glyph at the cursor, cell attribute kept.
    void print_byte(std::uint8_t c);

    const Cell& at(int x, int y) const { return cells_[y - 1][x - 1]; }
    int cursor_x() const { return x_; }  // screen column, 1 to 80
    int cursor_y() const { return y_; }  // screen row, 1 to 25
    std::uint8_t attribute() const { return attr_; }
    std::uint8_t normal_attribute() const { return normal_; }
    struct Rect { int left, top, right, bottom; };
    Rect current_window() const { return {left_, top_, right_, bottom_}; }
    // Counts every change of cells or cursor, so a front end can tell
    // whether anything changed since it last looked.
    std::uint64_t generation() const { return generation_; }
    std::uint64_t beeps() const { return beeps_; }

private:
    void advance_in_window();
    void scroll_window();
    void changed() { ++generation_; }

    Cell cells_[rows][columns];
    int left_ = 1, top_ = 1, right_ = columns, bottom_ = rows;
    int x_ = 1, y_ = 1;
    std::uint8_t attr_;
    std::uint8_t normal_;
    std::uint64_t generation_ = 0;
    std::uint64_t beeps_ = 0;
};

}  // namespace vx::platform
