// A clip on the 93C46's own pins through the FTDI cable, on the chip
// model: the cable's clip map, the probe answered by the line face, the
// pull-up that DO needs, F1 and F4 at the chip's pace held by the cable's
// own clock (every wait at the pins, at the default pace and slowed down),
// no chip on the clip, and the ready poll against the slowest write cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/lines/chip_timing.h"
#include "tests/chip_timing_check.h"
#include "tests/clip_run.h"
#include "tests/ftdi_model_rig.h"

namespace vx::test {
namespace {

using sim::ftdi::Part;

struct Cable {
    const char* what;
    Part part;
    unsigned transfer_us;
    bool host_timing;
};
const Cable cables[] = {{"FT232R, full speed", Part::ft232r, 1000, false},
                        {"FT232H, high speed", Part::ft232h, 125, false},
                        {"FT232H, the host timing each wait", Part::ft232h, 125, true}};

// The model with the pager's chip on a clip on the cable's clip map.
struct ClipCable {
    explicit ClipCable(const Cable& c, unsigned twp_us = sim::Eeprom93C46::default_twp_us)
        : rig(c.part, c.transfer_us, c.host_timing, 1.0, 1, 16, twp_us) {
        rig.wire_clip();
    }
    std::unique_ptr<platform::PortBackend> open() { return rig.open(); }
    sim::Eeprom93C46& chip() { return *rig.pager.chip; }
    CableWriter& writer() { return rig.writer; }
    platform::Clock& clock() { return rig.host; }

    ModelRig rig;
};

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The model samples the pins at every tick; the samples the program used,
// each with the changes made before it.
std::vector<CableWriter::Sample> used_samples(const ModelRig& rig) {
    std::vector<CableWriter::Sample> used;
    const std::vector<CableWriter::Change>& changes = rig.writer.changes();
    std::size_t c = 0;
    for (const std::uint64_t t : rig.samples_us()) {
        while (c < changes.size() && changes[c].t_us < t) ++c;
        used.push_back({t, c});
    }
    return used;
}

TEST(FtdiClip, TheProbeIsAnsweredByTheFaceAndTheChipSeesNothing) {
    for (const Cable& c : cables) {
        SCOPED_TRACE(c.what);
        ClipCable b(c);
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.rig.error;
        EXPECT_TRUE(backend->clip());
        // CS 3, SK 4 and DI 2 driven; DO 6 read.
        EXPECT_EQ(b.rig.chip.direction(), 0x1C);
        const ClipSeen out = run_clip(*backend, b.clock(), {keys::esc}, true);
        EXPECT_EQ(out.status, 0);
        ASSERT_EQ(out.first_wait.size(), 25u);
        EXPECT_TRUE(has(out.first_wait[0], "EEPROM Programmer")) << out.first_wait[0];
        // Every line low (the clock's check among them); the probe's 0x55
        // raises CS and DI with SK low; the idle levels drop them. The
        // last change is on the pins once the cable is given back.
        backend.reset();
        std::vector<int> lines;
        for (const CableWriter::Change& ch : b.writer().changes()) lines.push_back(ch.lines);
        EXPECT_EQ(lines, (std::vector<int>{0x00, 0x05, 0x01, 0x00}));
        EXPECT_TRUE(b.chip().faults().empty()) << b.chip().faults().front().what;
        EXPECT_FALSE(b.rig.chip.syncbb());
        EXPECT_TRUE(b.rig.chip.misuse.empty()) << b.rig.chip.misuse.front();
    }
}

// Without the pull-up an empty clip would read as a chip of zeros: the
// wiring is refused after the cable's clock is checked, the cable is
// given back, and the warning screen asks for the clip.
TEST(FtdiClip, DoWithoutAPullUpIsRefused) {
    for (const Cable& c : cables) {
        SCOPED_TRACE(c.what);
        ClipCable b(c);
        b.writer().pull_up = false;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.rig.error;
        ASSERT_EQ(backend->diagnostics().size(), 1u);
        const std::string said = backend->diagnostics()[0];
        EXPECT_TRUE(has(said, "FTDI FT232")) << said;
        EXPECT_TRUE(has(said, "DO floats or is held low: check the pull-up")) << said;
        EXPECT_TRUE(has(said, "VXPROG_PINS=CS=3,SK=4,DI=2,DO=6")) << said;
        EXPECT_TRUE(has(said, "10 kOhm resistor from DO to the chip's VCC")) << said;
        EXPECT_FALSE(b.rig.chip.syncbb());  // back with the serial driver at once
        const ClipSeen out = run_clip(*backend, b.clock(), {keys::esc}, true);
        EXPECT_EQ(out.rows[10].substr(9, 8), "Warning:");
        const std::string words = "      Please connect the programmer and put the clip on the chip ! ";
        EXPECT_EQ(out.rows[12].substr(9, words.size()), words);
        EXPECT_EQ(b.chip().completed_writes(), 0u);
    }
}

// F1 with either verify and F4 on the chip, every wait of the program held
// for the clip's pace at the pins, and no protocol fault.
TEST(FtdiClip, WriteVerifyAndReadAtTheChipsPace) {
    for (const Cable& c : cables)
        for (const bool full : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (full ? ", full verify" : ", checksum verify"));
            ClipCable b(c);
            auto backend = b.open();
            ASSERT_TRUE(backend) << b.rig.error;
            WaitLog log(*backend);
            const ClipSeen out =
                run_clip(log, b.clock(), {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc}, full);
            EXPECT_TRUE(out.shown(clip_write_ok));
            EXPECT_TRUE(out.shown(clip_read_ok));
            EXPECT_EQ(b.chip().word(19), 0xAAAA);
            EXPECT_EQ(b.chip().word(12), 0x0931);
            EXPECT_EQ(b.rig.pager.stored(), b.chip().words());
            EXPECT_TRUE(b.chip().faults().empty()) << b.chip().faults().front().what;
            backend.reset();
            const WaitReport r = check_waits(log.events, b.rig.config.pins, b.writer().changes(), b.rig.samples_us(),
                                             platform::chip_timing::clip_wait_us);
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            EXPECT_GT(r.changes, 8000u);
            EXPECT_TRUE(b.rig.chip.misuse.empty()) << b.rig.chip.misuse.front();
        }
}

// Each datasheet minimum at the model's pins, and each hold at least the
// pace asked for, counted at the tick of the cable's checked clock: at the
// default pace every hold is one tick of the bit-bang clock (7.8 us on an
// H part, 15.6 us on an FT232R), above every minimum; slowed down for long
// wires, each hold is the pace rounded up to whole ticks.
TEST(FtdiClipPace, EveryMinimumAndThePaceKeptAtThePins) {
    for (const Cable& c : cables)
        for (const unsigned wait_us : {0u, 20u, 50u}) {
            SCOPED_TRACE(std::string(c.what) + ", " +
                         (wait_us ? "VXPROG_CLIP_WAIT_US=" + std::to_string(wait_us) : std::string("the default")));
            ClipCable b(c);
            if (wait_us) b.rig.config.clip_wait_us = wait_us;
            const unsigned pace = wait_us ? wait_us : platform::chip_timing::clip_wait_us;
            auto backend = b.open();
            ASSERT_TRUE(backend) << b.rig.error;
            WaitLog log(*backend);
            const ClipSeen out =
                run_clip(log, b.clock(), {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc}, true);
            EXPECT_TRUE(out.shown(clip_write_ok));
            EXPECT_TRUE(out.shown(clip_read_ok));
            backend.reset();
            // Every sample the chip took, used or not, and the program's.
            const ChipTimingReport every = check_chip_timing(b.writer().changes(), b.writer().do_samples());
            EXPECT_EQ(every.short_count, 0u) << every.faults.front();
            const ChipTimingReport t = check_chip_timing(b.writer().changes(), used_samples(b.rig));
            EXPECT_EQ(t.short_count, 0u) << t.faults.front();
            EXPECT_GT(t.checked, 15000u);
            EXPECT_GE(t.sk_high, pace);
            EXPECT_GE(t.sk_low, pace);
            EXPECT_GE(t.do_after_sk, pace);
            EXPECT_GE(t.do_after_cs, pace);
            // Never the ID writer's milliseconds: in the stream the SK
            // phases are within two ticks of the pace; the host takes a
            // transfer a change.
            const std::uint64_t tick = c.part == Part::ft232r ? 16 : 8;
            EXPECT_LE(t.sk_low, c.host_timing ? 2 * c.transfer_us + pace : pace + 2 * tick);
            const WaitReport r =
                check_waits(log.events, b.rig.config.pins, b.writer().changes(), b.rig.samples_us(), pace);
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        }
}

// A hold one tick short of what it needs at the pins, put in on purpose
// in the cable's stream, with the pace slowed down (20 us: 3 ticks on an
// H part, 50 us: 7): the holds fall short of the pace at the model's pins
// and are caught there. At the default pace each hold is one tick, the
// least two changes of the stream are apart, so no cut can shorten it.
TEST(FtdiClipPace, AHoldCutBelowThePaceIsCaughtAtThePins) {
    for (const unsigned pace : {20u, 50u}) {
        SCOPED_TRACE("VXPROG_CLIP_WAIT_US=" + std::to_string(pace));
        ClipCable b(cables[1]);
        b.rig.config.clip_wait_us = pace;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.rig.error;
        ASSERT_NE(b.rig.stream, nullptr);
        b.rig.stream->ticks_short = 1;
        WaitLog log(*backend);
        (void)run_clip(log, b.clock(), {keys::f4, keys::enter, keys::esc}, true);
        backend.reset();
        const WaitReport r = check_waits(log.events, b.rig.config.pins, b.writer().changes(), b.rig.samples_us(), pace);
        ASSERT_FALSE(r.faults.empty());
        EXPECT_TRUE(has(r.faults.front(), "for waits of " + std::to_string(pace) + " us")) << r.faults.front();
        const ChipTimingReport t = check_chip_timing(b.writer().changes(), used_samples(b.rig));
        EXPECT_LT(t.sk_low, pace);
        EXPECT_LT(t.do_after_sk, pace);
    }
}

// The poll after each WRITE lasts beyond the slowest write cycle of the
// datasheets (15 ms), on either cable.
TEST(FtdiClipPace, TheReadyPollOutlastsTheSlowestWriteCycle) {
    for (const Cable& c : cables) {
        SCOPED_TRACE(c.what);
        ClipCable b(c, platform::chip_timing::write_cycle_us);
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.rig.error;
        const ClipSeen out = run_clip(*backend, b.clock(), {keys::f1, keys::enter, keys::esc}, true);
        EXPECT_TRUE(out.shown(clip_write_ok));
        EXPECT_EQ(b.chip().word(19), 0xAAAA);
        EXPECT_TRUE(b.chip().faults().empty()) << b.chip().faults().front().what;
    }
}

// No chip on the clip: the dummy bit reads the pull-up, F4 and F1 end in
// their errors, and nothing was written.
TEST(FtdiClip, NoChipOnTheClip) {
    for (const Cable& c : cables) {
        SCOPED_TRACE(c.what);
        ClipCable b(c);
        b.writer().unplugged = true;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.rig.error;
        const ClipSeen out = run_clip(*backend, b.clock(), {keys::f4, keys::enter, keys::f1, keys::enter, keys::esc}, true);
        EXPECT_TRUE(out.shown("   Read Error! Press any Key to Continus"));
        EXPECT_TRUE(out.shown("    Write Error! Press any key to continus"));
        EXPECT_FALSE(out.shown(clip_write_ok));
        EXPECT_EQ(b.chip().completed_writes(), 0u);
    }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A clip that slips off one pin halfway through a read or a write, on the
// cable's stream (tests/clip_run.h says what each pin lost does).
MakeClipBench cable_clip(const Cable& c) {
    return [&c] {
        auto b = std::make_shared<ClipCable>(c);
        return ClipBenchView{b, [b] { return b->open(); }, &b->chip(), &b->writer(), &b->clock()};
    };
}

TEST(FtdiClipSlips, DuringAWrite) {
    for (const Cable& c : {cables[0], cables[1]}) {
        SCOPED_TRACE(c.what);
        expect_slips_during_a_write(cable_clip(c));
    }
}

TEST(FtdiClipSlips, DuringARead) {
    for (const Cable& c : {cables[0], cables[1]}) {
        SCOPED_TRACE(c.what);
        expect_slips_during_a_read(cable_clip(c));
    }
}

}  // namespace
}  // namespace vx::test
