// What every run of the program puts together before it reaches the
// hardware, the full screen and the command line alike: the trace, the
// clock the adapter needs and the adapter itself.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "app/program_settings.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/sys/sys.h"
#include "trace/line_trace.h"

namespace vx::app {

struct Wiring {
    std::unique_ptr<platform::LineTrace> trace;
    std::unique_ptr<platform::Clock> clock;
    platform::RealSys sys;
    std::unique_ptr<platform::PortBackend> backend;

    // Standard-error lines of the backend and the trace, once the run is over.
    void report() const;
};

// Opens the trace (not yet emptied: LineTrace::begin does that), the clock
// and adapter, with the adapter's settings. Returns the line that says why
// it cannot be done; nothing touched a port then.
std::optional<std::string> wire(const ProgramSettings& settings, const platform::AdapterRow& adapter, Wiring& wiring);

}  // namespace vx::app
