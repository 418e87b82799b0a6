// The VCD trace of an F1 and an F4 as a decoder sees it: every line of the
// file but the time stamps and the $date, which differ from adapter to adapter while the
// order of the changes and the levels of DO at the reads must not. The
// simulated ID writer's trace of the same keys is the reference.
#pragma once
#include <sstream>
#include <string>

#include "trace/line_trace.h"
#include "tests/cable_run.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"

namespace vx::test {

inline std::string without_times(const std::string& vcd) {
    std::istringstream in(vcd);
    std::string line, out;
    while (std::getline(in, line))
        if ((line.empty() || line[0] != '#') && line.rfind("$date ", 0) != 0) out += line + "\n";
    return out;
}

// F1, Enter, F4, Enter on the simulated ID writer with an erased pager.
inline std::string simulator_trace(const ScratchDir& dir) {
    std::string error;
    auto trace = platform::LineTrace::open(dir.file("sim.vcd"), error);
    if (!trace || !trace->begin(error)) ADD_FAILURE() << error;
    HarnessOptions options;
    options.observers = {trace.get()};
    options.sim = sim::PagerConfig{};
    Harness h(options);
    h.start();
    h.extended(key::f1);
    h.press(key::enter);
    h.extended(key::f4);
    h.press(key::enter);
    h.hang_up();
    trace->close();
    return without_times(read_bytes(dir.file("sim.vcd")));
}

// The same keys on an adapter's backend, traced into dir.
inline std::string cable_trace(platform::PortBackend& backend, platform::Clock& clock, const ScratchDir& dir) {
    std::string error;
    auto trace = platform::LineTrace::open(dir.file("cable.vcd"), error);
    if (!trace || !trace->begin(error)) ADD_FAILURE() << error;
    run_program(backend, clock, {keys::f1, keys::enter, keys::f4, keys::enter, keys::quit}, [](int) {}, {trace.get()});
    trace->close();
    return without_times(read_bytes(dir.file("cable.vcd")));
}

// A bench (a fake device with the ID writer on it) whose trace of F1 and F4
// must decode as the simulator's: the same changes in the same order, the
// same levels of DO at the reads.
template <typename Bench>
void expect_the_simulators_trace(Bench& b) {
    ScratchDir dir;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const std::string cable = cable_trace(*backend, b.clock, dir);
    EXPECT_GT(cable.size(), 10000u);
    EXPECT_EQ(cable, simulator_trace(dir));
}

}  // namespace vx::test
