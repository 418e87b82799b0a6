// Whether the waits the program asked for were kept at the pins: a backend
// in front of the adapter's notes every data write, status read and wait
// the system makes; against the time stamps of the pin changes and of the
// samples that the fake device kept, no change may come sooner after the one
// before it than the waits between them, and no sample sooner after the last
// change than the waits since it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/lines/pin_map.h"
#include "platform/ports.h"
#include "tests/cable_writer.h"
#include "vxprog/idwriter.h"

namespace vx::test {

class WaitLog final : public platform::PortBackend {
public:
    struct Event {
        enum Kind { out, in, wait } kind;
        std::uint8_t value;  // the data written, or the status read
        unsigned ms;
    };
    explicit WaitLog(platform::PortBackend& inner) : inner_(inner) {}
    std::uint8_t in(std::uint16_t port) override {
        const std::uint8_t v = inner_.in(port);
        if (port == idwriter::bases[0] + idwriter::status_offset) events.push_back({Event::in, v, 0});
        return v;
    }
    // A sample taken later is noted where it was taken.
    bool in_later(std::uint16_t port) override {
        if (!inner_.in_later(port)) return false;
        if (port == idwriter::bases[0] + idwriter::status_offset) events.push_back({Event::in, 0xFF, 0});
        return true;
    }
    void answer_later(std::vector<LateAnswer>& answers) override { inner_.answer_later(answers); }
    std::uint64_t at_lines_us() const override { return inner_.at_lines_us(); }
    void out(std::uint16_t port, std::uint8_t value) override {
        inner_.out(port, value);
        if (port == idwriter::bases[0] + idwriter::data_offset) events.push_back({Event::out, value, 0});
    }
    void wait_ms(platform::Clock& clock, unsigned ms) override {
        inner_.wait_ms(clock, ms);
        events.push_back({Event::wait, 0, ms});
    }
    void hold_ms(platform::Clock& clock, unsigned ms) override { inner_.hold_ms(clock, ms); }
    bool clip() const override { return inner_.clip(); }
    void settle() override { inner_.settle(); }
    std::vector<std::string> diagnostics() const override { return inner_.diagnostics(); }

    std::vector<Event> events;

private:
    platform::PortBackend& inner_;
};

struct WaitReport {
    std::vector<std::string> faults;  // each short wait or unexpected change, with its times
    unsigned long changes = 0, samples = 0, waits = 0;
    std::uint64_t waited_us = 0;      // the sum of the waits asked for
    std::int64_t least_slack_us = -1; // the smallest margin over a wait that some change or sample kept
};

// us_per_ms: how long each millisecond asked for lasts at the pins (a
// clip's pace: VXPROG_CLIP_WAIT_US).
inline WaitReport check_waits(const std::vector<WaitLog::Event>& events, const platform::PinMap& map,
                              const std::vector<CableWriter::Change>& changes,
                              const std::vector<std::uint64_t>& samples_us, unsigned us_per_ms = 1000) {
    WaitReport r;
    auto lines_of = [&](std::uint8_t data) {
        std::uint8_t lines = 0;
        for (const platform::PinAssignment& p : map.pins)
            if (p.output() && p.high_for(data)) lines |= p.mask;
        return lines;
    };
    auto slack = [&](std::int64_t s) {
        if (r.least_slack_us < 0 || s < r.least_slack_us) r.least_slack_us = s;
    };
    if (changes.empty()) {
        r.faults.push_back("no pin level at all");
        return r;
    }
    std::size_t c = 0, s = 0;
    std::uint8_t state = changes[0].lines;
    std::uint64_t required = 0;
    for (const WaitLog::Event& e : events) {
        if (e.kind == WaitLog::Event::wait) {
            required += std::uint64_t{e.ms} * us_per_ms;
            r.waited_us += std::uint64_t{e.ms} * us_per_ms;
            ++r.waits;
        } else if (e.kind == WaitLog::Event::out) {
            const std::uint8_t lines = lines_of(e.value);
            if (lines == state) continue;
            state = lines;
            if (++c >= changes.size()) {
                r.faults.push_back("a change of the lines never reached the pins");
                return r;
            }
            ++r.changes;
            if (changes[c].lines != lines) r.faults.push_back("change " + std::to_string(c) + " reached the pins as another");
            const std::uint64_t gap = changes[c].t_us - changes[c - 1].t_us;
            if (gap < required)
                r.faults.push_back("change " + std::to_string(c) + " came " + std::to_string(gap) +
                                   " us after the one before it, for waits of " + std::to_string(required) + " us");
            if (required) slack(static_cast<std::int64_t>(gap - required));
            required = 0;
        } else {
            if (s >= samples_us.size()) continue;
            const std::uint64_t t = samples_us[s++];
            ++r.samples;
            if (t < changes[c].t_us || t - changes[c].t_us < required)
                r.faults.push_back("status read " + std::to_string(s - 1) + " sampled " +
                                   std::to_string(static_cast<std::int64_t>(t - changes[c].t_us)) +
                                   " us after the last change, for waits of " + std::to_string(required) + " us");
            else if (required)
                slack(static_cast<std::int64_t>(t - changes[c].t_us - required));
        }
    }
    return r;
}

}  // namespace vx::test
