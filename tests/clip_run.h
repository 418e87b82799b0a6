// The program on a clip, whatever adapter carries it: a run with the keys
// and the verify given (row 20 at each key wait), and a clip that slips off
// one pin halfway through a read or a write, on any bench that puts a
// 93C46 on a clip (a GPIO header, an FTDI cable).
//
// A lost CS, SK or DI leaves the chip's input floating at the level it
// had; a lost DO leaves the programmer's input on its pull-up; a lost GND
// or VCC unpowers the chip. Whatever the pin: "Write OK!" only for what the
// chip holds (every word with full verify, word 17 with the checksum),
// "Read OK" only for what it holds, and the chip's unused words 60 to 63
// untouched except where the pin lost is DI held high, which the chip
// reads as a command of its own (1 11 111111: ERASE of word 63) once
// writes are enabled; no verify sees that word, and the pager does not
// use it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/runner.h"
#include "sim/eeprom93c46.h"
#include "tests/cable_run.h"
#include "tests/cable_writer.h"
#include "tests/hw_run.h"

namespace vx::test {

inline const std::string clip_write_ok = "    Write OK! Press any key to continus";
inline const std::string clip_read_ok = "   Read OK ! Press any Key to Continus";

struct ClipSeen {
    int status = -1;
    std::vector<std::string> rows, first_wait;
    std::vector<std::string> status_rows;
    std::vector<std::uint64_t> wait_us;
    bool shown(const std::string& m) const {
        return std::any_of(status_rows.begin(), status_rows.end(), [&](const std::string& r) { return r.rfind(m, 0) == 0; });
    }
};

// The program on backend with the keys, verify as given; row 20 at each key
// wait, and the time of each.
inline ClipSeen run_clip(platform::PortBackend& backend, platform::Clock& clock, std::vector<platform::Key> keys,
                         bool verify_full, const std::function<void()>& at_wait = {}) {
    ClipSeen out;
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, backend, clock);
    machine.settings.verify_full = verify_full;
    for (const platform::Key& k : keys) front.push(k);
    front.at_wait = [&](const platform::CellScreen& screen) {
        if (out.first_wait.empty()) out.first_wait = HwRun::text_of(screen);
        out.status_rows.push_back(HwRun::text_of(screen)[19]);
        out.wait_us.push_back(clock.now_us());
        if (at_wait) at_wait();
    };
    vx::reset_state();
    out.status = platform::run_system(machine, vx::main);
    out.rows = HwRun::text_of(machine.screen);
    return out;
}

// A bench with a 93C46 on a clip, as the slips need it: the bench itself
// kept alive, its adapter's open, the chip, what stands on the pins, and
// the clock the program runs on.
struct ClipBenchView {
    std::shared_ptr<void> owner;
    std::function<std::unique_ptr<platform::PortBackend>()> open;
    sim::Eeprom93C46* chip;
    CableWriter* writer;
    platform::Clock* clock;
};
using MakeClipBench = std::function<ClipBenchView()>;

using SlipPin = CableWriter::Pin;
struct SlipCase {
    SlipPin pin;
    const char* name;
};
inline const SlipCase slip_cases[] = {{SlipPin::cs, "CS"},    {SlipPin::sk, "SK"},   {SlipPin::di, "DI"},
                                      {SlipPin::dout, "DO"}, {SlipPin::gnd, "GND"}, {SlipPin::vcc, "VCC"}};

struct Slipped {
    ClipSeen seen;
    sim::Words words;
};

// keys on a bench whose chip starts with start, the pin lost during the
// exchange that the first key starts: at 0 halfway through its changes (a
// clean run counts them first), at 1 one change later (DI at the other
// level, as often as not), at 2 a third of the way; at 3 and 4 as at 0
// and 1, but the clip sits again 400 changes later (about five words).
inline Slipped slip_run(const MakeClipBench& make, SlipPin pin, const sim::Words& start,
                        std::vector<platform::Key> keys, bool full, int at) {
    std::size_t from = 0, to = 0;
    {
        ClipBenchView clean = make();
        for (int n = 0; n < 64; ++n) clean.chip->set_word(n, start[static_cast<std::size_t>(n)]);
        auto backend = clean.open();
        EXPECT_TRUE(backend);
        if (!backend) return {};
        std::vector<std::size_t> waits;
        run_clip(*backend, *clean.clock, keys, full, [&] { waits.push_back(clean.writer->changes().size()); });
        EXPECT_GE(waits.size(), 2u);
        if (waits.size() >= 2) from = waits[0], to = waits[1];
    }
    ClipBenchView b = make();
    for (int n = 0; n < 64; ++n) b.chip->set_word(n, start[static_cast<std::size_t>(n)]);
    const std::size_t half = from + (to - from) / 2;
    b.writer->slip(pin, at == 2 ? from + (to - from) / 3 : half + static_cast<std::size_t>(at % 3), at >= 3 ? 400 : 0);
    auto backend = b.open();
    EXPECT_TRUE(backend);
    if (!backend) return {};
    Slipped out;
    out.seen = run_clip(*backend, *b.clock, std::move(keys), full);
    EXPECT_TRUE(b.writer->slipped());
    out.words = b.chip->words();
    return out;
}

// The words a clean F1 of the start settings leaves on an erased chip.
inline sim::Words clip_written_words(const MakeClipBench& make) {
    ClipBenchView b = make();
    auto backend = b.open();
    EXPECT_TRUE(backend);
    if (!backend) return {};
    run_clip(*backend, *b.clock, {keys::f1, keys::enter, keys::esc}, true);
    return b.chip->words();
}

inline sim::Words with_spare_words(sim::Words w) {
    for (int n = 60; n < 64; ++n) w[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(0x1230 + n);
    return w;
}

// Each pin lost during F1, with each verify, at each of the places of
// slip_run (slips: how many of them, from the first).
inline void expect_slips_during_a_write(const MakeClipBench& make, int slips = 5) {
    const sim::Words sent = clip_written_words(make);
    sim::Words erased;
    erased.fill(0xFFFF);
    const sim::Words start = with_spare_words(erased);
    for (const bool full : {true, false}) {
        for (const SlipCase& c : slip_cases)
            for (int at = 0; at < slips; ++at) {
                SCOPED_TRACE(std::string(c.name) + (full ? ", full verify" : ", checksum verify") + ", at " +
                             std::to_string(at));
                const Slipped s = slip_run(make, c.pin, start, {keys::f1, keys::enter, keys::esc}, full, at);
                const bool ok = s.seen.shown(clip_write_ok);
                if (ok && full) {
                    for (int n = 0; n < 60; ++n) EXPECT_EQ(s.words[n], sent[n]) << "word " << n;
                }
                if (ok) {
                    EXPECT_EQ(s.words[17], sent[17]);
                }
                EXPECT_TRUE(ok || s.seen.shown("    Write Error! Press any key to continus"));
                for (int n = 60; n < 63; ++n) EXPECT_EQ(s.words[n], start[n]) << "word " << n;
                if (c.pin != SlipPin::di || s.words[63] != 0xFFFF) {
                    EXPECT_EQ(s.words[63], start[63]);
                }
            }
    }
}

// Each pin lost halfway through F4 (and at the other places of slip_run
// up to slips): the words read from there on are spoilt, and the read
// says so; no word changes.
inline void expect_slips_during_a_read(const MakeClipBench& make, int slips = 3) {
    const sim::Words start = with_spare_words(clip_written_words(make));
    for (const SlipCase& c : slip_cases)
        for (int at = 0; at < slips; ++at) {
            SCOPED_TRACE(std::string(c.name) + ", at " + std::to_string(at));
            const Slipped s = slip_run(make, c.pin, start, {keys::f4, keys::enter, keys::esc}, true, at);
            EXPECT_EQ(s.words, start) << "a read changes no word";
            EXPECT_FALSE(s.seen.shown(clip_read_ok));
            EXPECT_TRUE(s.seen.shown("   Read Error! Press any Key to Continus"));
        }
}

}  // namespace vx::test
