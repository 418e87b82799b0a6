// vxprog: wires the system to the terminal, the clock and the adapter that
// the settings name, and runs it; with arguments, the command line.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "app/cli/command_line.h"
#include "app/cli/status.h"
#include "app/program_settings.h"
#include "app/wiring.h"
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/machine.h"
#include "platform/process_guard.h"
#include "platform/runner.h"
#include "platform/terminal/terminal.h"
#include "platform/voice.h"

namespace {

int fail(const std::string& why) {
    vx::platform::say(why);
    return vx::cli::usage;
}

int full_screen(const vx::app::ProgramSettings& settings) {
    using namespace vx::platform;
    vx::app::Wiring wiring;
    if (auto error = vx::app::wire(settings, *settings.adapter, wiring)) return fail(*error);

    // An existing trace file is emptied only once the start has succeeded.
    std::string error;
    std::unique_ptr<TerminalFrontEnd> terminal = TerminalFrontEnd::open(error);
    if (!terminal) return fail(error);
    if (wiring.trace && !wiring.trace->begin(error)) {
        terminal.reset();
        return fail(error);
    }

    Machine machine(*terminal, *wiring.backend, *wiring.clock);
    machine.settings = settings.system;
    if (wiring.trace) machine.ports.observe(wiring.trace.get());
    int status = 0;
    try {
        status = run_system(machine, vx::main);
    } catch (const std::exception& e) {
        // Never expected; the terminal and the port are still given back.
        terminal->close(machine.screen);
        say(std::string("internal error: ") + e.what());
        return vx::cli::internal;
    }
    terminal->close(machine.screen);
    // Ended by a signal or a lost terminal while an outcome waited for its
    // key: the operator still learns what the pager said.
    if (vx::outcome_waiting)
        if (const char* text = vx::outcome_text()) say(text + std::strspn(text, " "));
    if (wiring.trace) wiring.trace->close();
    wiring.report();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vx::platform;
    if (auto error = guard_secret("VXPROG_UNLOCK_CODE")) return fail(*error);
    if (argc > 1) return vx::cli::run(argc, argv, full_screen);

    vx::app::ProgramSettings settings;
    if (auto error = vx::app::read_program_settings([](const char* name) { return std::getenv(name); }, settings))
        return fail(*error);
    scrub_environment("VXPROG_UNLOCK_CODE");
    return full_screen(settings);
}
