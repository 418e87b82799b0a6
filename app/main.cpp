// vxprog: wires the system to the terminal, the clock and the adapter that
// the settings name, and runs it.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program_settings.h"
#include "core/core.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "platform/sys/sys.h"
#include "platform/terminal/terminal.h"
#include "platform/trace/line_trace.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "vxprog: %s\n", why.c_str());
    return 2;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace

int main() {
    using namespace vx::platform;
    vx::app::ProgramSettings settings;
    if (auto error = vx::app::read_program_settings([](const char* name) { return std::getenv(name); }, settings))
        return fail(*error);
    const AdapterRow& adapter = *settings.adapter;
    const AdapterConfig& adapter_config = settings.adapter_config();

    // The trace must never overwrite a file that an adapter keeps.
    if (!settings.trace_path.empty())
        for (const auto& [row, config] : settings.adapters) {
            if (!row->files) continue;
            for (const auto& [variable, path] : row->files(*config))
                if (same_file(settings.trace_path, path))
                    return fail("VXPROG_TRACE and " + std::string(variable) + " name the same file '" +
                                settings.trace_path + "'; give the trace a file of its own");
        }

    // A trace file that cannot be made is refused before any port is touched.
    std::unique_ptr<LineTrace> trace;
    std::string error;
    if (!settings.trace_path.empty()) {
        trace = LineTrace::open(settings.trace_path, error);
        if (!trace) return fail(error);
    }

    std::unique_ptr<Clock> clock;
    if (adapter.virtual_clock && adapter.virtual_clock(adapter_config))
        clock = std::make_unique<VirtualClock>();
    else
        clock = std::make_unique<RealClock>();

    hw::RealSys sys;
    AdapterContext context{sys, *clock};
    std::unique_ptr<PortBackend> backend = adapter.open(adapter_config, context, error);
    if (!backend) return fail(error);

    std::unique_ptr<TerminalFrontEnd> terminal = TerminalFrontEnd::open(error);
    if (!terminal) return fail(error);

    Machine machine(*terminal, *backend, *clock);
    machine.settings = settings.system;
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
