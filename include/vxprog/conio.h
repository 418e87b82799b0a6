// The console, keyboard, port, clock and exit operations that the system uses.
// This header is the system's only door to the world: it names no terminal,
// operating-system or hardware interface.
#pragma once
#include <cstdint>

namespace vx {

// Text console, 80 x 25 cells in code page 437. Positions count from (1, 1) at
// the top left of the current text window.
void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void clrscr();
void clreol();
void textcolor(int colour);
void textattr(int attribute);
void textmode(int mode);
// Console writes: current attribute, wrap and scroll inside the window,
// line feed one row down, carriage return to column 1, character 7 beeps.
void cputs(const char* text);
void putch(int c);
// Formatted print at the cursor: every byte lands as a glyph and keeps the
// attribute of the cell beneath it.
void cprint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Keyboard: one key byte at a time; an extended key is 0 and then its scan code.
int getch();
void ungetch(int c);
// Drops every key typed and not yet read, each key whole.
void flush_keys();

// The PC's I/O space. A 16-bit access to P is a byte access to P, then to P + 1.
std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
std::uint16_t inport(std::uint16_t port);
void outport(std::uint16_t port, std::uint16_t value);
// A read of port taken here, among the line changes, whose result is wanted
// later: when its bits under mask are not all low, bit is set in slot. The
// slot holds the result once samples_due() has returned, and not before (a
// port that answers at once fills it now); it must live until then, and
// nothing else may change it meanwhile.
void sample_bit(std::uint16_t port, std::uint8_t mask, std::uint32_t& slot, std::uint32_t bit);
// Every sample asked for so far lands in its slot.
void samples_due();

// Busy wait of whole milliseconds that never returns early.
void delay(unsigned ms);

// Ends the process; every way out goes through here.
[[noreturn]] void exit_process(int status);
// The system's own way out, run when the platform must end the program at a
// key wait (a signal, a terminal that went away).
void on_quit(void (*handler)());

// Settings that reach the system.
bool unlock_code(std::uint32_t& code);  // false: no code is accepted
bool verify_full();                     // after a write, read all sixty words back
bool confirm_write();                   // F1 asks for a confirming key first
bool on_clip();                         // the adapter's lines are on a clip on the chip, not an ID writer

// A paste that the terminal marked as one arrives as the extended key
// key::paste; its text (PC codes, at most size) and its length, -1 when it
// was too long to keep.
int pasted(char* text, int size);
// Keys that the next reads give before any typed: a paste let in.
void type_ahead(const char* text, int length);

}  // namespace vx
