#include "adapters/ftdi/ftdi_clock.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "adapters/ftdi/ftdi_stream.h"

namespace vx::adapters::ftdi {
namespace {

// A run writes for this long: an FT232R's answers come back on 1 ms
// frames, so a run's ends are known to about 2 ms, 2 % of it.
constexpr std::uint64_t run_us = 100'000;
constexpr unsigned tries = 3;
// The window that picks the ratio; the ratios lie a factor 3.2 apart.
constexpr double ratio_window = 0.10;
// Reads that bring nothing while answers are due before they are taken as
// lost (the latency timer sends a packet every millisecond).
constexpr int empty_reads_allowed = 8;

bool high_speed(Chip chip) { return chip == Chip::h232 || chip == Chip::h2232 || chip == Chip::h4232; }

// The bytes from the host the chip holds: 128 on the FT232R, 1 kB on the H
// parts (their datasheets). Their answers have as much room or more.
std::uint64_t receive_buffer(Chip chip) { return high_speed(chip) ? 1024 : 128; }

class Checker {
public:
    Checker(Link& link, Chip chip, platform::Clock& host, std::uint8_t lines)
        : link_(link), host_(host), lines_(lines), packet_(packet_data(chip)),
          rx_(receive_buffer(chip)), bytes_(rx_, lines), answers_(static_cast<std::size_t>(packet_)) {}

    struct Run {
        double low_hz = 0;   // the least the chip ran
        double high_hz = 0;  // the most, had it clocked without a pause
        // Of a stall: the time from what the chip surely held to more bytes,
        // and how long what it held lasted at the fastest clock.
        std::uint64_t late_us = 0, held_us = 0;
        bool stalled = false;
    };

    // Reads until every byte sent has its answer.
    bool drain() {
        int empty = 0;
        while (answered_ < sent_) {
            const int n = read();
            if (n < 0) return false;
            if (n == 0 && ++empty == empty_reads_allowed) return lost();
            if (n > 0) empty = 0;
        }
        return true;
    }

    // A run of unchanging bytes for run_us, the chip's receive buffer
    // topped up whenever an eighth of it has gone, no more unanswered than
    // it holds (so that the answers always have room). fastest_hz: the
    // fastest clock the run must be able to keep busy.
    bool timed_run(double fastest_hz, Run& run) {
        const std::uint64_t from = sent_, base = answered_;
        const std::uint64_t t0 = host_.now_us();
        std::uint64_t first_write_us = 0;
        // What is surely in the chip's receive buffer, from the last short
        // packet on: every sample had been sent then, so the bytes not
        // answered were all still to be clocked.
        std::uint64_t known_at = t0, supply = 0;
        int empty = 0;
        for (;;) {
            const std::uint64_t now = host_.now_us();
            const bool writing = now - t0 < run_us;
            const std::uint64_t unanswered = sent_ - answered_;
            if (writing && unanswered <= rx_ - rx_ / 8) {
                const std::uint64_t n = rx_ - unanswered;
                const std::uint64_t ws = host_.now_us();
                if (!write(n)) return false;
                const std::uint64_t we = host_.now_us();
                if (sent_ == from + n) {
                    first_write_us = we - ws;
                    known_at = ws;
                } else if (static_cast<double>(we - known_at) * fastest_hz > static_cast<double>(supply) * 1e6) {
                    // The bytes known to be there could all have gone out
                    // before these came: the chip may have paused.
                    if (!run.stalled || we - known_at > run.late_us) {
                        run.late_us = we - known_at;
                        run.held_us = static_cast<std::uint64_t>(static_cast<double>(supply) * 1e6 / fastest_hz);
                    }
                    run.stalled = true;
                }
                supply += n;
                continue;
            }
            if (!writing && unanswered == 0) break;
            const std::uint64_t rs = host_.now_us();
            const int got = read();
            if (got < 0) return false;
            const std::uint64_t re = host_.now_us();
            if (got == 0 && unanswered > 0 && ++empty == empty_reads_allowed) return lost();
            if (got > 0) empty = 0;
            const std::uint64_t answers = answered_ - base;
            if (got < packet_ && sent_ > answered_) {
                known_at = rs;
                supply = sent_ - answered_;
            }
            // While the run writes, the chip is busy: the window from the
            // run's first write to this answer holds answers - 1 ticks at
            // most; had it not paused, the chip took at least as long as
            // from the first byte's arrival to this read's request for
            // answers ticks, of which this packet, if short, shows the last.
            if (writing && answers >= 2) {
                run.low_hz = static_cast<double>(answers - 1) * 1e6 / static_cast<double>(re - t0);
                const std::uint64_t busy = rs > t0 + first_write_us ? rs - t0 - first_write_us : 1;
                if (got < packet_) run.high_hz = static_cast<double>(answers) * 1e6 / static_cast<double>(busy);
            }
        }
        // Without a short packet while it wrote, nothing bounds the rate
        // from above: a run that shows no more than the least is no run.
        if (run.high_hz == 0) run.stalled = true;
        return true;
    }

    // A burst that the chip holds whole, then its answers packet by packet:
    // a short packet while bytes were still unclocked shows every sample the
    // chip had made by the time it was asked for (no sooner than the read's
    // start), all of them since the burst was in (no later than the write's
    // end), with the clock running all the while. 0: no such packet came.
    bool burst(double& upper_hz) {
        upper_hz = 0;
        const std::uint64_t base = answered_;
        const std::uint64_t n = rx_;
        if (!write(n)) return false;
        const std::uint64_t in = host_.now_us();
        int empty = 0;
        while (answered_ < sent_) {
            const std::uint64_t rs = host_.now_us();
            const int got = read();
            if (got < 0) return false;
            if (got == 0 && ++empty == empty_reads_allowed) return lost();
            if (got > 0) empty = 0;
            const std::uint64_t answers = answered_ - base;
            if (got < packet_ && answers < n && rs > in) {
                const double bound = static_cast<double>(answers + 1) * 1e6 / static_cast<double>(rs - in);
                if (upper_hz == 0 || bound < upper_hz) upper_hz = bound;
            }
        }
        return true;
    }

    bool set_rate(int rate) {
        if (link_.set_baudrate(rate) < 0) return fail("setting the bit-bang rate (ftdi_set_baudrate)");
        return true;
    }

    std::uint64_t sent() const { return sent_; }
    const std::string& failure() const { return failure_; }

private:
    bool write(std::uint64_t n) {
        if (bytes_.size() < n) bytes_.assign(n, lines_);
        if (link_.write(bytes_.data(), static_cast<int>(n)) != static_cast<int>(n))
            return fail("writing the lines (ftdi_write_data)");
        sent_ += n;
        return true;
    }
    int read() {
        const int n = link_.read_packet(answers_.data(), packet_);
        if (n < 0) {
            fail("reading the pins' answers (libusb_bulk_transfer)");
            return -1;
        }
        answered_ += static_cast<std::uint64_t>(n);
        return n;
    }
    bool fail(const char* what) {
        failure_ = std::string(what) + " failed: " + link_.error_text();
        return false;
    }
    bool lost() {
        failure_ = std::to_string(sent_ - answered_) +
                   " answers of the chip in synchronous bit-bang mode never came (check that the chip is an FT232R "
                   "or an H-series part)";
        return false;
    }

    Link& link_;
    platform::Clock& host_;
    std::uint8_t lines_;
    int packet_;
    std::uint64_t rx_;
    std::vector<std::uint8_t> bytes_, answers_;
    // The first byte, every line low, was sent by the open.
    std::uint64_t sent_ = 1, answered_ = 0;
    std::string failure_;
};

bool within(double measured, double nominal, double window) {
    return measured >= nominal * (1 - window) && measured <= nominal * (1 + window);
}

}  // namespace

int check_rate(Chip chip) { return high_speed(chip) ? 1000 : 125; }

int stream_rate_for(Chip chip, int ratio) { return ratio == 5 ? stream_rate(chip) * 16 / 5 : stream_rate(chip); }

ClockFinding check_clock(Link& link, Chip chip, platform::Clock& host, std::uint8_t lines) {
    using Outcome = ClockFinding::Outcome;
    ClockFinding f;
    const std::uint64_t t_start = host.now_us();
    Checker c(link, chip, host, lines);
    f.tolerance = stream_timing(chip).tolerance;
    // libftdi runs a bit-bang rate at 4 times itself, and both rates here
    // divide the chip's base exactly.
    f.check_baud = 4.0 * check_rate(chip);
    const double n16 = 16 * f.check_baud, n5 = 5 * f.check_baud;
    auto finish = [&](Outcome o) {
        f.outcome = o;
        f.bytes = c.sent();
        f.took_us = host.now_us() - t_start;
        if (o == Outcome::failed) f.failure = c.failure();
        return f;
    };
    if (!c.drain()) return finish(Outcome::failed);

    // A run must keep the fastest clock that could pass for 16 x busy.
    const double fastest = n16 * (1 + ratio_window);
    Checker::Run best;
    while (f.runs < tries) {
        Checker::Run run;
        ++f.runs;
        if (!c.timed_run(fastest, run)) return finish(Outcome::failed);
        if (run.stalled) {
            ++f.stalls;
            if (run.late_us > f.late_us) {
                f.late_us = run.late_us;
                f.held_us = run.held_us;
            }
            f.check_hz = std::max(f.check_hz, run.low_hz);
            continue;
        }
        best = run;
        break;
    }
    if (best.low_hz == 0) {
        // A stall only makes the chip look slower: one that showed more
        // than the 16 x window even so fits no ratio.
        return finish(f.check_hz > fastest ? Outcome::no_fit : Outcome::host_too_late);
    }
    f.check_hz = best.low_hz;
    f.error = best.high_hz > best.low_hz ? best.high_hz / best.low_hz - 1 : 0;

    const bool fits16 = within(best.low_hz, n16, ratio_window);
    const bool fits5 = within(best.low_hz, n5, ratio_window);
    f.ratio = 16;
    if (fits5) {
        // Shown beyond doubt only by a bound from above under the 16 x
        // window; a stall cannot make one.
        while (f.bursts < tries && (f.upper_hz == 0 || f.upper_hz >= n16 * (1 - ratio_window))) {
            ++f.bursts;
            double upper = 0;
            if (!c.burst(upper)) return finish(Outcome::failed);
            if (upper > 0 && (f.upper_hz == 0 || upper < f.upper_hz)) f.upper_hz = upper;
        }
        if (f.upper_hz > 0 && f.upper_hz < n16 * (1 - ratio_window)) f.ratio = 5;
    }
    f.stream_rate = stream_rate_for(chip, f.ratio);
    f.stream_baud = 4.0 * f.stream_rate;
    f.nominal_hz = f.ratio * f.stream_baud;
    const double scale = f.stream_baud / f.check_baud;
    f.measured_hz = best.low_hz * scale;
    const double counted_nominal = f.nominal_hz * (1 + f.tolerance);
    f.count_hz = std::max(counted_nominal, best.high_hz * scale);
    if (!fits16 && !fits5) return finish(Outcome::no_fit);
    if (best.low_hz > f.ratio * f.check_baud * (1 + f.tolerance + f.error)) return finish(Outcome::too_fast);
    if (!c.set_rate(f.stream_rate)) return finish(Outcome::failed);
    return finish(fits5 && f.ratio == 16 ? Outcome::in_doubt : Outcome::counted);
}

std::string clock_line(const ClockFinding& f) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "bit-bang clock %d x %.0f Bd: nominal %.0f Hz, measured %.0f Hz (%+.1f %%, +%.1f %% at most), waits "
                  "counted at %.0f Hz",
                  f.ratio, f.stream_baud, f.nominal_hz, f.measured_hz, (f.measured_hz / f.nominal_hz - 1) * 100,
                  f.error * 100, f.count_hz);
    std::string line = text;
    if (f.outcome == ClockFinding::Outcome::in_doubt) {
        std::snprintf(text, sizeof text,
                      "; it ran as 5 x would (%.0f Hz at %.0f Bd), not shown beyond doubt, so every wait is counted "
                      "at the 16 x tick and lasts about 3.2 times its length",
                      f.check_hz, f.check_baud);
        line += text;
    }
    return line;
}

std::string clock_check_text(const ClockFinding& f) {
    char text[200];
    std::snprintf(text, sizeof text, "%u run%s of 100 ms, %u stalled, at %.0f Bd: at least %.0f Hz", f.runs,
                  f.runs == 1 ? "" : "s", f.stalls, f.check_baud, f.check_hz);
    std::string line = text;
    if (f.bursts) {
        std::snprintf(text, sizeof text, "; %u burst%s, %s", f.bursts, f.bursts == 1 ? "" : "s",
                      f.upper_hz > 0 ? "" : "no bound from above");
        line += text;
        if (f.upper_hz > 0) {
            std::snprintf(text, sizeof text, "at most %.0f Hz", f.upper_hz);
            line += text;
        }
    }
    return line;
}

std::string clock_refusal(const ClockFinding& f) {
    using Outcome = ClockFinding::Outcome;
    char text[400];
    const double n16 = 16 * f.check_baud, n5 = 5 * f.check_baud;
    const char* way_on = "give VXPROG_FTDI_TIMING=host to time every wait on the host instead";
    switch (f.outcome) {
    case Outcome::no_fit:
        std::snprintf(text, sizeof text,
                      "its bit-bang clock ran at %.0f Hz at %.0f Bd, which is neither 16 x (%.0f Hz) nor 5 x (%.0f Hz) "
                      "the baud rate within 10 %%: the cable cannot keep the waits; %s",
                      f.check_hz, f.check_baud, n16, n5, way_on);
        break;
    case Outcome::too_fast: {
        const double nominal = f.ratio * f.check_baud;
        std::snprintf(text, sizeof text,
                      "its bit-bang clock ran at %.0f Hz at least, %.1f %% faster than its nominal %.0f Hz (%d x %.0f "
                      "Bd), more than the chip's %.2f %% and the measurement's %.1f %% together: the waits would be "
                      "short at the pins; %s",
                      f.check_hz, (f.check_hz / nominal - 1) * 100, nominal, f.ratio, f.check_baud, f.tolerance * 100,
                      f.error * 100, way_on);
        break;
    }
    case Outcome::host_too_late:
        std::snprintf(text, sizeof text,
                      "its bit-bang clock could not be timed: in each of %u runs the host was late (more bytes came "
                      "%.1f ms after what the chip surely held, which lasts %.1f ms at the fastest clock), so the "
                      "chip may have paused; try again on a quieter machine, or %s",
                      f.runs, static_cast<double>(f.late_us) / 1000, static_cast<double>(f.held_us) / 1000, way_on);
        break;
    default:
        std::snprintf(text, sizeof text, "checking its bit-bang clock: %s", f.failure.c_str());
        break;
    }
    return text;
}

}  // namespace vx::adapters::ftdi
