// The greeting message editor: four lines of sixteen characters, overtyped in
// the message box.
#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"

namespace vx {
namespace {

constexpr int lines = 4, columns = 16;
constexpr int esc = 27, tab = 9, backspace = 8, blank = 32, last_printable = 126;
constexpr int f1 = 59, f4 = 62, up = 72, left = 75, right = 77, down = 80;

// One row more than the text: the bottom edge of the box takes the cursor
// after the last cell, so writing there never scrolls the text.
void open_editor_window() { window(31, 14, 46, 18); }

}  // namespace

void message() {
    open_editor_window();
    int line = 1, column = 1;
    for (;;) {
        gotoxy(column, line);
        const int key = getch();
        if (key == esc) exit_program();
        if (key == tab) {
            window(1, 1, 80, 25);
            return;
        }
        if (key >= blank && key <= last_printable) {
            putch(key);
            code.message[line - 1][column - 1] = static_cast<std::uint32_t>(key);
            if (++column > columns) {
                column = 1;
                if (++line > lines) line = 1;
            }
        } else if (key == backspace) {
            if (line == 1 && column == 1) continue;
            if (--column < 1) {
                column = columns;
                --line;
            }
            gotoxy(column, line);
            putch(blank);
            code.message[line - 1][column - 1] = blank;
        } else if (key == 0) {
            switch (getch()) {
            case f1:
                write_English();
                window(1, 1, 80, 25);
                list = 0;
                return;
            case f4:
                read_English();
                window(1, 1, 80, 25);
                list = 0;
                return;
            case right:
                if (column <= columns - 1) ++column;
                break;
            case left:
                if (column >= 2) --column;
                break;
            case up:
                if (line >= 2) --line;
                break;
            case down:
                if (line <= lines - 1) ++line;
                break;
            default: break;
            }
        }
    }
}

}  // namespace vx
