#include "app/wiring.h"

#include <filesystem>

#include "app/cli/version.h"
#include "platform/voice.h"

namespace vx::app {
namespace {

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    return a == b || std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::optional<std::string> wire(const ProgramSettings& settings, const platform::AdapterRow& adapter,
                                Wiring& wiring) {
    using namespace platform;
    // The trace must never overwrite a file that an adapter keeps.
    if (!settings.trace_path.empty())
        for (const auto& [row, config] : settings.adapters) {
            for (const auto& [variable, path] : config->files())
                if (same_file(settings.trace_path, path))
                    return "VXPROG_TRACE and " + std::string(variable) + " name the same file '" +
                           platform::shown_value(settings.trace_path) + "'; give the trace a file of its own";
        }

    // A trace file that cannot be made is refused before any port is touched.
    std::string error;
    if (!settings.trace_path.empty()) {
        wiring.trace = LineTrace::open(settings.trace_path, error);
        if (!wiring.trace) return error;
    }

    const AdapterConfig& config = *settings.adapters.at(&adapter);
    if (config.virtual_clock())
        wiring.clock = std::make_unique<VirtualClock>();
    else
        wiring.clock = std::make_unique<RealClock>();

    AdapterContext context{wiring.sys, *wiring.clock};
    wiring.backend = config.open(context, error);
    if (!wiring.backend) return error;
    if (wiring.trace) {
        const std::string version = cli::version_text();
        // On a clip the trace starts where it starts on the ID writer, at the
        // idle levels after the probe: the supply bits the system raises
        // there switch nothing on a clip, and the exchange's lines are
        // driven from then on.
        wiring.trace->label({version.substr(0, version.find('\n')), adapter.name,
                             [backend = wiring.backend.get()](std::uint16_t base) { return backend->device_at(base); },
                             wiring.backend->clip()});
    }
    return std::nullopt;
}

void Wiring::report() const {
    for (const std::string& line : backend->diagnostics()) platform::say(line);
    if (trace)
        for (const std::string& line : trace->diagnostics()) platform::say(line);
}

}  // namespace vx::app
