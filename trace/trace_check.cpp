#include "trace/trace_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace vx::trace {
namespace {

constexpr std::uint8_t cs_bit = 1, sk_bit = 2, di_bit = 4;

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char text[320];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

const char* line_name(std::uint8_t bit) { return bit == cs_bit ? "CS" : bit == sk_bit ? "SK" : "DI"; }

std::string what_changed(const Step& s) {
    return std::string(line_name(s.changed)) + (s.lines & s.changed ? " rose" : " fell");
}

// The index of the step that raised CS for each exchange, in order.
std::vector<std::size_t> exchange_starts(const std::vector<Step>& steps) {
    std::vector<std::size_t> starts;
    for (std::size_t k = 0; k < steps.size(); ++k)
        if (steps[k].changed == cs_bit && (steps[k].lines & cs_bit)) starts.push_back(k);
    return starts;
}

// The exchange a step belongs to: -1 before the first.
long exchange_of(const std::vector<std::size_t>& starts, std::size_t step) {
    const auto at = std::upper_bound(starts.begin(), starts.end(), step);
    return static_cast<long>(at - starts.begin()) - 1;
}

// A ready poll: CS raised and dropped with no SK edge in between; its end
// waits for the chip, not for the program.
bool ends_a_poll(const std::vector<Step>& steps, std::size_t k) {
    if (steps[k].changed != cs_bit || (steps[k].lines & cs_bit) || k == 0) return false;
    return steps[k - 1].changed == cs_bit && (steps[k - 1].lines & cs_bit);
}

}  // namespace

std::vector<Step> steps_of(const Vcd& vcd, const Channels& ch) {
    auto initial = [&](const std::string& name) {
        const auto it = vcd.initial.find(name);
        return it != vcd.initial.end() && it->second;
    };
    std::uint8_t lines = static_cast<std::uint8_t>((initial(ch.cs) ? cs_bit : 0) | (initial(ch.sk) ? sk_bit : 0) |
                                                   (initial(ch.di) ? di_bit : 0));
    std::vector<Step> steps;
    for (const Change& c : vcd.changes) {
        const std::uint8_t bit = c.name == ch.cs ? cs_bit : c.name == ch.sk ? sk_bit : c.name == ch.di ? di_bit : 0;
        if (!bit) continue;
        const std::uint8_t after = static_cast<std::uint8_t>(c.level ? lines | bit : lines & ~bit);
        if (after == lines) continue;
        lines = after;
        steps.push_back({static_cast<double>(c.t) * vcd.us_per_unit, lines, bit});
    }
    return steps;
}

std::string command_text(const Packet& p) {
    const std::size_t n = p.di.size();
    if (n == 0) return "a ready poll";
    if (n < 9) return format("a frame of %zu clock%s", n, n == 1 ? "" : "s");
    if (p.di[0] != 1) return format("a frame of %zu clocks without a start bit", n);
    const int op = bits_value(p.di, 1, 2), addr = bits_value(p.di, 3, 6);
    switch (op) {
    case 2: return n == 25 ? format("READ %d", addr) : format("READ %d of %zu clocks", addr, n);
    case 1:
        return n == 25 ? format("WRITE %d 0x%04X", addr, bits_value(p.di, 9, 16))
                       : format("WRITE %d of %zu clocks", addr, n);
    case 3: return format("ERASE %d", addr);
    default:
        switch (addr >> 4) {
        case 3: return "EWEN";
        case 0: return "EWDS";
        case 2: return "ERAL";
        default: return "WRAL";
        }
    }
}

double tick_of(const std::vector<Step>& steps, double sample_us) {
    std::vector<double> gaps;
    // Each change is known to a sample, so is every gap, however long: the
    // long gaps of a stream that ran on (50 ms) tell the tick apart from its
    // near neighbours, which the 1 ms ones alone would not.
    for (std::size_t k = 1; k < steps.size(); ++k) gaps.push_back(steps[k].t_us - steps[k - 1].t_us);
    if (gaps.size() < 10) return 0;
    const double least = *std::min_element(gaps.begin(), gaps.end());
    if (least > 100 || least < 3 * sample_us) return 0;
    // The least gaps are one tick each, each within a sample: their mean
    // (a DI change and the SK fall after it, hundreds of them) is the tick
    // to a fraction of a sample, close enough to count the ticks of gaps of
    // up to some hundred ticks (1 ms) when the tick is many samples long;
    // the median of what those give
    // (the gaps off the grid left out by it) counts the longer ones, and
    // all that lie on the grid give the tick finer still. A chip whose
    // buffer ran dry (while the computer waited for a sample) starts again
    // when the next byte comes, off the grid: only part of the gaps lie on
    // it.
    auto on_grid = [&](double g, double tick) { return std::fabs(g - std::round(g / tick) * tick) <= sample_us + 1e-9; };
    double span = 0;
    std::size_t n = 0;
    for (double g : gaps)
        if (g <= least + 1.5 * sample_us) {
            span += g;
            ++n;
        }
    double tick = span / static_cast<double>(n);
    std::vector<double> each;
    for (double g : gaps)
        if (const double k = std::round(g / tick); k >= 2 && k <= 100) each.push_back(g / k);
    if (each.size() >= 10) {
        std::nth_element(each.begin(), each.begin() + static_cast<long>(each.size() / 2), each.end());
        tick = each[each.size() / 2];
    }
    for (int round = 0; round < 2; ++round) {
        double all = 0, ticks = 0;
        for (double g : gaps)
            if (on_grid(g, tick)) {
                all += g;
                ticks += std::round(g / tick);
            }
        if (ticks > 0) tick = all / ticks;
    }
    std::size_t on = 0;
    for (double g : gaps) on += on_grid(g, tick) && g >= 2 * tick;
    return on * 2 >= gaps.size() ? tick : 0;
}

CheckReport check_capture(const Vcd& capture, const Channels& ch, const Vcd& reference) {
    CheckReport r;
    const std::vector<Step> got = steps_of(capture, ch), want = steps_of(reference, Channels{});
    const std::vector<Packet> got_x = decode(capture, ch), want_x = decode(reference, Channels{});
    r.exchanges = static_cast<unsigned>(got_x.size());
    r.steps = static_cast<unsigned>(got.size());
    for (const Packet& p : got_x)
        for (int d : p.do_at_fall) r.samples += d >= 0;
    const double span_s = got.empty() ? 0 : (got.back().t_us - got.front().t_us) / 1e6;
    r.lines.push_back(format("%u exchanges, %u changes of CS, SK and DI, %u DO samples at falling SK, over %.3f s",
                             r.exchanges, r.steps, r.samples, span_s));

    // The commands, exchange by exchange.
    const std::size_t both = std::min(got_x.size(), want_x.size());
    for (std::size_t k = 0; k < both; ++k) {
        const std::string g = command_text(got_x[k]), w = command_text(want_x[k]);
        if (g == w) continue;
        ++r.changed_commands;
        r.lines.push_back(format("exchange %zu at %.6f s: %s, where the program sends %s", k + 1,
                                 got_x[k].cs_rise_us / 1e6, g.c_str(), w.c_str()));
    }
    if (got_x.size() != want_x.size()) {
        ++r.changed_commands;
        r.lines.push_back(format("%zu exchanges, where the program makes %zu", got_x.size(), want_x.size()));
    }
    if (r.changed_commands == 0) r.lines.push_back(format("commands: the %zu the program sends, in its order", both));

    // The waits, exchange by exchange where the lines do what the program's
    // do: each gap against the waits the program asks for there, the whole
    // milliseconds of its own run's gap.
    const std::vector<std::size_t> got_starts = exchange_starts(got), want_starts = exchange_starts(want);
    std::map<long, bool> same;  // of each exchange (-1: before the first), whether its lines match
    // An exchange's steps run from its CS rise to the next one's; the last
    // one's end with its CS fall, whatever the capture holds after it.
    auto segment = [](const std::vector<Step>& s, const std::vector<std::size_t>& starts, long x) {
        const std::size_t from = starts[static_cast<std::size_t>(x)];
        std::size_t to = x + 1 < static_cast<long>(starts.size()) ? starts[static_cast<std::size_t>(x + 1)] : s.size();
        if (x + 1 == static_cast<long>(starts.size()))
            for (std::size_t k = from + 1; k < to; ++k)
                if (s[k].changed == cs_bit) {
                    to = k + 1;
                    break;
                }
        return std::pair<std::size_t, std::size_t>{from, to};
    };
    const long exchanges = static_cast<long>(std::min(got_starts.size(), want_starts.size()));
    // What comes before the first exchange (the supply, the probe, what the
    // analyser saw before the program started) is not compared; the lead-in
    // to the first exchange is, when the lines stand as the program's then.
    same[-1] = exchanges > 0 && got_starts[0] > 0 && want_starts[0] > 0 &&
               got[got_starts[0] - 1].lines == want[want_starts[0] - 1].lines;
    unsigned unchecked = 0;
    std::string differing;
    for (long x = 0; x < exchanges; ++x) {
        const auto [gf, gt] = segment(got, got_starts, x);
        const auto [wf, wt] = segment(want, want_starts, x);
        bool match = gt - gf == wt - wf;
        for (std::size_t k = 0; match && k < gt - gf; ++k) match = got[gf + k].lines == want[wf + k].lines;
        same[x] = match;
        if (!match) {
            r.lines_match = false;
            if (unchecked < 8) differing += (unchecked ? ", " : "") + std::to_string(x + 1);
            ++unchecked;
            continue;
        }
        for (std::size_t k = 0; k < gt - gf; ++k) {
            const std::size_t gi = gf + k, wi = wf + k;
            if (gi == 0 || wi == 0) continue;
            // A step that follows an exchange whose lines differ has no
            // known step before it.
            if (k == 0 && !same[x - 1]) continue;
            if (ends_a_poll(want, wi)) continue;
            const double asked = std::floor((want[wi].t_us - want[wi - 1].t_us) / 1000 + 1e-9) * 1000;
            if (asked <= 0) continue;
            const double gap = got[gi].t_us - got[gi - 1].t_us;
            const double margin = gap - asked;
            if (r.least_margin_us < 0 || margin < r.least_margin_us) r.least_margin_us = margin;
            if (margin >= 0) continue;
            ++r.short_waits;
            const long in = exchange_of(got_starts, gi);
            r.lines.push_back(format("short wait at %.6f s: %s %.0f us after %s, for a wait of %.0f ms%s", got[gi].t_us / 1e6,
                                     what_changed(got[gi]).c_str(), gap, what_changed(got[gi - 1]).c_str(), asked / 1000,
                                     in < 0 ? "" : format(" (exchange %ld, %s)", in + 1,
                                                          command_text(got_x[static_cast<std::size_t>(in)]).c_str())
                                                       .c_str()));
        }
    }
    if (unchecked)
        r.lines.push_back(format("the lines of %u exchange%s (%s%s) differ from the program's: %s waits not checked",
                                 unchecked, unchecked == 1 ? "" : "s", differing.c_str(), unchecked > 8 ? ", ..." : "",
                                 unchecked == 1 ? "its" : "their"));
    if (r.short_waits == 0 && r.least_margin_us >= 0)
        r.lines.push_back(format("waits: none shorter than the program asks for; the least margin %.0f us",
                                 r.least_margin_us));

    const double sample_us = capture.us_per_unit;
    r.tick_us = tick_of(got, sample_us);
    if (r.tick_us > 0)
        r.lines.push_back(format("the changes lie on a grid of %.3f us (%.0f Hz): a cable's bit-bang tick", r.tick_us,
                                 1e6 / r.tick_us));
    else
        r.lines.push_back("the changes lie on no grid of a cable's tick (a parallel port, a GPIO header, or a cable "
                          "timed by the host)");
    return r;
}

}  // namespace vx::trace
