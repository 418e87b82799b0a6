// Everything the conio-style operations act on: one screen, one keyboard, one
// I/O space, one clock and one front end. main (or a test) owns a Machine and
// installs it for the time the system runs.
#pragma once
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/screen.h"

namespace vx::platform {

// The settings that reach the system, copied into the Machine once.
struct SystemSettings {
    std::optional<std::uint32_t> unlock_code;  // unset: no code is accepted
    bool verify_full = false;                  // after a write, read all sixty words back
    // F1 asks for a confirming key before it writes: inside screen or tmux,
    // which keep PuTTY's keypad in application mode, where its NumLock
    // arrives as F1.
    bool confirm_write = false;
};

// Thrown by exit_process and caught where the Machine was installed, so that
// everything is restored on the way out.
struct ProcessExit {
    int status;
};

struct Machine {
    Machine(FrontEnd& front_end, PortBackend& backend, Clock& clk, std::uint8_t normal_attribute = 7)
        : screen(normal_attribute), front(front_end), clock(clk), own_ports(std::in_place, backend, clk),
          ports(*own_ports) {}
    // On an I/O space that someone else owns and observes.
    Machine(FrontEnd& front_end, PortSpace& shared_ports, Clock& clk)
        : front(front_end), clock(clk), ports(shared_ports) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    CellScreen screen;
    FrontEnd& front;
    Clock& clock;
    std::optional<PortSpace> own_ports;
    PortSpace& ports;
    Keyboard keyboard;
    SystemSettings settings;
    void (*quit_handler)() = nullptr;
    std::uint64_t presented_generation = ~std::uint64_t{0};
};

// Installs a machine for the conio operations for the lifetime of the scope.
class MachineScope {
public:
    explicit MachineScope(Machine& machine);
    ~MachineScope();
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    Machine* previous_;
};

Machine& current_machine();

}  // namespace vx::platform
