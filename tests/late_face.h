// The simulated ID writer's lines behind the face a cable has, sampled at
// once or answered only at the due point, as a cable that clocks the lines
// itself answers them: each sample is read on the simulator at its place
// among the line changes, and its value kept back until samples_due(). A
// path of the system that looks at a slot before its due point sees the
// slot without the sample.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/line_driver.h"
#include "platform/ports.h"
#include "sim/bench_config.h"
#include "vxprog/idwriter.h"

namespace vx::test {

class SimLines final : public platform::LineDriver {
public:
    SimLines(std::unique_ptr<platform::PortBackend> sim, bool later) : sim_(std::move(sim)), later_(later) {}

    void drive(std::uint8_t data) override { sim_->out(base, data); }
    std::uint8_t low_inputs() override {
        const std::uint8_t status = sim_->in(static_cast<std::uint16_t>(base + idwriter::status_offset));
        return static_cast<std::uint8_t>(~status & (idwriter::data_out | idwriter::loop_in));
    }
    bool sample_later() override {
        if (!later_) return false;
        kept_.push_back({low_inputs(), 0});
        ++deferred;
        return true;
    }
    void samples_due(std::vector<LateSample>& samples) override {
        samples.insert(samples.end(), kept_.begin(), kept_.end());
        kept_.clear();
        ++dues;
    }
    void wait_ms(platform::Clock& clock, unsigned ms) override { sim_->wait_ms(clock, ms); }
    void hold_ms(platform::Clock& clock, unsigned ms) override { sim_->hold_ms(clock, ms); }
    bool clip() const override { return sim_->clip(); }
    std::vector<std::string> diagnostics() const override { return sim_->diagnostics(); }

    static constexpr std::uint16_t base = idwriter::bases[0];
    unsigned long deferred = 0, dues = 0;

private:
    std::unique_ptr<platform::PortBackend> sim_;
    bool later_;
    std::vector<LateSample> kept_;
};

// The pager that the test-only adapter "late" (the simulated ID writer
// behind SimLines that answer later) opens on: set by the test before the
// run.
sim::PagerConfig& late_pager();

}  // namespace vx::test
