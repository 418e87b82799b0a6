// The system's operations, carried out on the installed Machine.
#include "vxprog/conio.h"

#include <cstdarg>
#include <cstdio>

#include "platform/machine.h"

namespace vx::platform {
namespace {
Machine* installed = nullptr;
}

MachineScope::MachineScope(Machine& machine) : previous_(installed) { installed = &machine; }
MachineScope::~MachineScope() { installed = previous_; }
Machine& current_machine() { return *installed; }

}  // namespace vx::platform

namespace vx {
namespace {
platform::Machine& m() { return platform::current_machine(); }
platform::CellScreen& scr() { return m().screen; }

void quit_without_handler() { exit_process(0); }
}  // namespace

void window(int left, int top, int right, int bottom) { scr().window(left, top, right, bottom); }
void gotoxy(int x, int y) { scr().gotoxy(x, y); }
int wherex() { return scr().wherex(); }
int wherey() { return scr().wherey(); }
void clrscr() { scr().clrscr(); }
void clreol() { scr().clreol(); }
void textcolor(int colour) { scr().textcolor(colour); }
void textattr(int attribute) { scr().textattr(attribute); }
void textmode(int mode) { scr().textmode(mode); }
void cputs(const char* text) { scr().cputs(text); }
void putch(int c) { scr().putch(c); }

void cprint(const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // The count, not a terminating NUL, says how many bytes the format
    // produced: "%c" of 0 is one cell.
    for (int k = 0; k < n && k < static_cast<int>(sizeof buffer) - 1; ++k)
        scr().print_byte(static_cast<std::uint8_t>(buffer[k]));
}

int getch() {
    platform::Machine& machine = m();
    machine.ports.settle();
    machine.presented_generation = machine.screen.generation();
    return machine.keyboard.getch(machine.front, machine.screen,
                                  machine.quit_handler ? machine.quit_handler : quit_without_handler);
}
void ungetch(int c) { m().keyboard.ungetch(c); }
void flush_keys() { m().keyboard.flush(m().front); }

std::uint8_t inportb(std::uint16_t port) { return m().ports.in(port); }
void outportb(std::uint16_t port, std::uint8_t value) { m().ports.out(port, value); }
std::uint16_t inport(std::uint16_t port) { return m().ports.in16(port); }
void outport(std::uint16_t port, std::uint16_t value) { m().ports.out16(port, value); }
void sample_bit(std::uint16_t port, std::uint8_t mask, std::uint32_t& slot, std::uint32_t bit) {
    m().ports.sample(port, mask, slot, bit);
}
void samples_due() { m().ports.samples_due(); }

// A message printed just before a long exchange must be seen during it.
void delay(unsigned ms) {
    platform::Machine& machine = m();
    if (machine.screen.generation() != machine.presented_generation || machine.front.stale()) {
        machine.presented_generation = machine.screen.generation();
        machine.front.present(machine.screen);
    }
    machine.ports.wait_ms(ms);
}

void exit_process(int status) { throw platform::ProcessExit{status}; }
void on_quit(void (*handler)()) { m().quit_handler = handler; }

bool unlock_code(std::uint32_t& code) {
    if (!m().settings.unlock_code) return false;
    code = *m().settings.unlock_code;
    return true;
}
bool verify_full() { return m().settings.verify_full; }
bool confirm_write() { return m().settings.confirm_write; }
bool on_clip() { return m().ports.clip(); }

int pasted(char* text, int size) { return size < 0 ? 0 : m().front.pasted(text, static_cast<std::size_t>(size)); }
void type_ahead(const char* text, int length) { m().keyboard.type_ahead(text, length); }

}  // namespace vx
