// The greeting message editor: four lines of sixteen characters, overtyped in
// the message box.
#include "core/core.h"
#include "edit/edit.h"
#include "edit/paste.h"
#include "eeprom/eeprom.h"
#include "screen/screen.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx {
namespace {

constexpr int lines = 4, columns = 16;
constexpr int blank = 32, last_printable = 126;

}  // namespace

void message() {
    open_area(message_editor_area);
    int line = 1, column = 1;
    for (;;) {
        gotoxy(column, line);
        const int k = getch();
        if (k == key::esc) exit_program();
        if (k == key::tab) {
            whole_screen();
            return;
        }
        if (k >= blank && k <= last_printable) {
            putch(k);
            code.message[line - 1][column - 1] = static_cast<std::uint32_t>(k);
            if (++column > columns) {
                column = 1;
                if (++line > lines) line = 1;
            }
        } else if (k == key::backspace) {
            if (line == 1 && column == 1) continue;
            if (--column < 1) {
                column = columns;
                --line;
            }
            gotoxy(column, line);
            putch(blank);
            code.message[line - 1][column - 1] = blank;
        } else if (k == key::extended) {
            switch (getch()) {
            case key::f1:
                if (!write_confirmed()) {
                    open_area(message_editor_area);
                    break;
                }
                write_English();
                whole_screen();
                list = 0;
                return;
            case key::f4:
                read_English();
                whole_screen();
                list = 0;
                return;
            case key::right:
                if (column <= columns - 1) ++column;
                break;
            case key::left:
                if (column >= 2) --column;
                break;
            case key::up:
                if (line >= 2) --line;
                break;
            case key::down:
                if (line <= lines - 1) ++line;
                break;
            case key::paste: paste_in_message(); break;
            default: break;
            }
        }
    }
}

}  // namespace vx
