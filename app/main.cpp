// vxprog: wires the system to the terminal, the clock and the adapter that
// the settings name, and runs it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "core/core.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process_guard.h"
#include "platform/adapters/hw_backend.h"
#include "platform/sys/sys.h"
#include "platform/runner.h"
#include "platform/settings.h"
#include "platform/terminal/terminal.h"
#include "platform/trace.h"
#include "sim/sim_adapter.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "vxprog: %s\n", why.c_str());
    return 2;
}

}  // namespace

int main() {
    using namespace vx::platform;
    if (auto error = guard_secret("VXPROG_UNLOCK_CODE")) return fail(*error);
    Settings settings;
    if (auto error = read_settings([](const char* name) { return std::getenv(name); }, settings)) return fail(*error);
    scrub_environment("VXPROG_UNLOCK_CODE");

    // The trace must never overwrite the pager's image.
    std::error_code same_error;
    if (!settings.trace_path.empty() && !settings.pager_path.empty() &&
        (settings.trace_path == settings.pager_path ||
         std::filesystem::equivalent(settings.trace_path, settings.pager_path, same_error)))
        return fail("VXPROG_TRACE and VXPROG_PAGER name the same file '" + settings.trace_path +
                    "'; give the trace a file of its own");

    // A trace file that cannot be made is refused before any port is touched;
    // it is emptied only once the start has succeeded.
    std::unique_ptr<LineTrace> trace;
    std::string error;
    if (!settings.trace_path.empty()) {
        trace = LineTrace::open(settings.trace_path, error);
        if (!trace) return fail(error);
    }

    std::unique_ptr<Clock> clock;
    if (settings.adapter == Adapter::sim && settings.virtual_clock)
        clock = std::make_unique<VirtualClock>();
    else
        clock = std::make_unique<RealClock>();

    hw::RealSys sys;
    std::unique_ptr<PortBackend> backend;
    if (settings.adapter == Adapter::sim)
        backend = vx::sim::make_sim_backend(settings, *clock, error);
    else
        backend = hw::make_hw_backend(settings, sys, error);
    if (!backend) return fail(error);

    std::unique_ptr<TerminalFrontEnd> terminal = TerminalFrontEnd::open(error);
    if (!terminal) return fail(error);
    if (trace && !trace->begin(error)) { terminal.reset(); return fail(error); }

    Machine machine(*terminal, *backend, *clock);
    machine.unlock_code = settings.unlock_code;
    machine.verify_full = settings.verify_full;
    if (trace) machine.ports.observe(trace.get());
    int status = 0;
    try {
        status = run_system(machine, vx::main);
    } catch (const std::exception& e) {
        // Never expected; the terminal and the port are still given back.
        terminal->close(machine.screen);
        std::fprintf(stderr, "vxprog: internal error: %s\n", e.what());
        return 1;
    }
    terminal->close(machine.screen);
    if (trace) trace->close();
    for (const std::string& line : backend->diagnostics()) std::fprintf(stderr, "vxprog: %s\n", line.c_str());
    if (trace)
        for (const std::string& line : trace->diagnostics()) std::fprintf(stderr, "vxprog: %s\n", line.c_str());
    return status;
}
