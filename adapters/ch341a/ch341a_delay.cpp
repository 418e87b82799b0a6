#include "adapters/ch341a/ch341a_delay.h"

#include <algorithm>
#include <cstdio>

#include "adapters/ch341a/ch341a_uio.h"

namespace vx::adapters::ch341a {
namespace {

// A run waits this long at least: the ends of a run are known to about a
// frame of the full-speed bus each, 2 % of it.
constexpr std::uint64_t least_run_us = 100'000;
constexpr unsigned tries = 2;
// The chip runs on a 12 MHz crystal that the bus holds to 0.25 % at full
// speed (USB 2.0, 7.1.11); WCH gives no tolerance of the wait itself.
constexpr double chip_tolerance = 0.0025;

class Checker {
public:
    Checker(Link& link, platform::Clock& host) : link_(link), host_(host) {}

    // Sends packets and reads back the one byte read at their end; the
    // host's time from before the write to the read's return.
    bool timed(const UioPackets& p, std::uint64_t& took_us, unsigned timeout_ms) {
        const std::uint64_t t0 = host_.now_us();
        const int n = static_cast<int>(p.bytes().size());
        ++transfers;
        if (link_.write(p.bytes().data(), n) != n) return fail("writing the waits (libusb_bulk_transfer)");
        std::uint8_t got[uio::packet];
        for (;;) {
            ++transfers;
            const int r = link_.read(got, sizeof got, timeout_ms);
            if (r < 0) return fail("reading the lines (libusb_bulk_transfer)");
            if (r > 0) break;
            if (host_.now_us() - t0 > std::uint64_t{timeout_ms} * 1000) {
                failure = "the byte read at the end of the waits never came";
                return false;
            }
        }
        took_us = host_.now_us() - t0;
        return true;
    }

    unsigned long transfers = 0;
    std::string failure;

private:
    bool fail(const char* what) {
        failure = std::string(what) + " failed: " + link_.error_text();
        return false;
    }
    Link& link_;
    platform::Clock& host_;
};

}  // namespace

DelayFinding check_delay(Link& link, platform::Clock& host) {
    using Outcome = DelayFinding::Outcome;
    DelayFinding f;
    f.tolerance = chip_tolerance;
    const std::uint64_t t_start = host.now_us();
    Checker c(link, host);
    auto finish = [&](Outcome o) {
        f.outcome = o;
        f.transfers = c.transfers;
        f.took_us = host.now_us() - t_start;
        if (o == Outcome::failed) f.failure = c.failure;
        return f;
    };
    UioPackets nothing;
    nothing.read();
    for (int k = 0; k < 2; ++k) {
        std::uint64_t t = 0;
        if (!c.timed(nothing, t, 1000)) return finish(Outcome::failed);
        f.overhead_us = std::max(f.overhead_us, t);
    }
    // Long enough that twice the overhead is a twentieth of it at most.
    f.run_us = std::max<std::uint64_t>(least_run_us, 40 * f.overhead_us);
    f.run_us = (f.run_us + uio::longest_wait_us - 1) / uio::longest_wait_us * uio::longest_wait_us;
    UioPackets run;
    run.wait(f.run_us);
    run.read();
    const unsigned timeout_ms = static_cast<unsigned>(f.run_us * 2 / 1000 + 1000);
    f.longest_us = 0;
    f.shortest_us = 0;
    for (f.runs = 0; f.runs < tries;) {
        std::uint64_t t = 0;
        ++f.runs;
        if (!c.timed(run, t, timeout_ms)) return finish(Outcome::failed);
        const double longest = static_cast<double>(t) / static_cast<double>(f.run_us);
        const double shortest =
            t > 2 * f.overhead_us ? static_cast<double>(t - 2 * f.overhead_us) / static_cast<double>(f.run_us) : 0;
        f.longest_us = f.runs == 1 ? longest : std::min(f.longest_us, longest);
        f.shortest_us = f.runs == 1 ? shortest : std::min(f.shortest_us, shortest);
    }
    if (f.longest_us < f.nominal_us * (1 - f.tolerance)) return finish(Outcome::too_short);
    if (f.shortest_us < f.nominal_us / 2) return finish(Outcome::host_too_late);
    f.count_us = std::min(f.nominal_us * (1 - f.tolerance), f.shortest_us);
    return finish(Outcome::counted);
}

std::string delay_line(const DelayFinding& f) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "UIO wait of 1 us: measured %.4f to %.4f us (%+.1f %% to %+.1f %%), waits counted at %.4f us",
                  f.shortest_us, f.longest_us, (f.shortest_us / f.nominal_us - 1) * 100,
                  (f.longest_us / f.nominal_us - 1) * 100, f.count_us);
    return text;
}

std::string delay_refusal(const DelayFinding& f) {
    using Outcome = DelayFinding::Outcome;
    char text[400];
    switch (f.outcome) {
    case Outcome::too_short:
        std::snprintf(text, sizeof text,
                      "its UIO wait of 1 us lasted %.4f us at the most (%u runs of %.0f ms), %.1f %% short, more than "
                      "the chip's %.2f %%: the waits would be short at the pins; check the board's 12 MHz crystal, or "
                      "use another programmer",
                      f.longest_us, f.runs, static_cast<double>(f.run_us) / 1000,
                      (1 - f.longest_us / f.nominal_us) * 100, f.tolerance * 100);
        break;
    case Outcome::host_too_late:
        std::snprintf(text, sizeof text,
                      "its UIO wait could not be timed: a write and a read of nothing took %.1f ms, and no run of %.0f "
                      "ms bounded the wait from below; try again on a quieter machine",
                      static_cast<double>(f.overhead_us) / 1000, static_cast<double>(f.run_us) / 1000);
        break;
    default:
        std::snprintf(text, sizeof text, "checking its UIO wait: %s", f.failure.c_str());
        break;
    }
    return text;
}

}  // namespace vx::adapters::ch341a
