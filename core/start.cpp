// Start-up, the adapter probe and the exit sequence.
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "vxprog/conio.h"
#include "screen/screen.h"
#include "vxprog/idwriter.h"

namespace vx {
namespace {

using idwriter::cs, idwriter::di, idwriter::sk, idwriter::loop_out, idwriter::loop_in;
using idwriter::irq7, idwriter::supply6, idwriter::supply7;
constexpr std::uint16_t pic_mask = idwriter::pic_mask_port;

void warning_screen() {
    clrscr();
    gotoxy(12, 4);
    cprint("************************************************************");
    gotoxy(12, 5);
    cprint("*  VX4835M  Version 1.00                                    *");
    gotoxy(12, 6);
    cprint("************************************************************");
    gotoxy(10, 11);
    cprint("Warning:");
    gotoxy(10, 13);
    // A clip has no ID writer to connect: the programmer and the clip are.
    if (on_clip())
        cprint("      Please connect the programmer and put the clip on the chip ! ");
    else
        cprint("      Please connect the ID writer and Computer parallel Port ! ");
    gotoxy(10, 15);
    cprint("      Please try again !!!");
    gotoxy(1, 23);
}

}  // namespace

constinit std::uint16_t lptdata = 0;
constinit std::uint16_t lptstat = 0;
constinit std::int8_t port = 0;
constinit std::int8_t port1 = 0;
constinit std::int8_t port2 = 0;

void start_reset() {
    lptdata = 0;
    lptstat = 0;
    port = 0;
    port1 = 0;
    port2 = 0;
}

int main() {
    port_detect();
    prepare_port();
    textmode(3);
    mainwindows();
    on_quit(exit_program);
    process();
}

void port_detect() {
    if (port_probe()) return;
    warning_screen();
    exit_process(0);
}

// The adapter loops data bit 1 back to status bit 4. A port that is there
// latches 0x55; only the adapter makes bit 4 follow bit 1.
std::uint16_t port_probe() {
    // The second write goes to 0x379, not to 0x278: the candidate at 0x278
    // is not zeroed.
    outport(idwriter::bases[0], 0);
    outport(static_cast<std::uint16_t>(idwriter::bases[0] + 1), 0);
    outport(idwriter::bases[2], 0);
    for (const std::uint16_t base : idwriter::bases) {
        outport(base, 0x0055);
        port = static_cast<std::int8_t>(inport(base) & 0xFF);
        if (static_cast<std::uint8_t>(port) != 0x55) continue;
        outportb(base, static_cast<std::uint8_t>(inportb(base) & ~loop_out));
        port1 = static_cast<std::int8_t>(inportb(static_cast<std::uint16_t>(base + 1)) & loop_in);
        outportb(base, static_cast<std::uint8_t>(inportb(base) | loop_out));
        port2 = static_cast<std::int8_t>(inportb(static_cast<std::uint16_t>(base + 1)) & loop_in);
        if (port1 == 0 && port2 != 0) {
            lptdata = base;
            return base;
        }
    }
    return 0;
}

void prepare_port() {
    lptstat = static_cast<std::uint16_t>(lptdata + 1);
    outportb(pic_mask, static_cast<std::uint8_t>(inportb(pic_mask) | irq7));
    line_low(cs);
    line_low(di);
    line_low(sk);
    line_high(supply6);
    line_high(supply7);
}

// DI keeps its last level.
void release_port() {
    outportb(pic_mask, static_cast<std::uint8_t>(inportb(pic_mask) & ~irq7));
    line_low(cs);
    line_low(sk);
    line_low(supply6);
    line_low(supply7);
}

void exit_program() {
    whole_screen();
    release_port();
    textattr(7);
    clrscr();
    exit_process(0);
}

}  // namespace vx
