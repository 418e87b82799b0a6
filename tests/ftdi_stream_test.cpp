// The cable's own timing on the chip model: the program's waits as a stream
// of bytes at the chip's bit-bang clock, DO from the sample after each wait,
// polls in chunks, and what a host that is late, a clock that runs fast, a
// wait cut by one tick and a cable pulled out do to it.
#include <gtest/gtest.h>

#include <cmath>

#include "eeprom/eeprom.h"
#include "tests/ftdi_model_rig.h"
#include "vxprog/conio.h"

namespace vx::test {
namespace {

using sim::ftdi::Part;

struct Case {
    const char* what;
    Part part;
    unsigned transfer_us;
};
const Case cables[] = {{"FT232R, full speed", Part::ft232r, 1000}, {"FT232H, high speed", Part::ft232h, 125}};

TEST(FtdiStream, TicksAWaitTakesAtTheFastestClock) {
    const adapters::ftdi::StreamTiming r = adapters::ftdi::stream_timing(adapters::ftdi::Chip::r);
    const adapters::ftdi::StreamTiming h = adapters::ftdi::stream_timing(adapters::ftdi::Chip::h232);
    EXPECT_DOUBLE_EQ(r.tick_ns, 15625);  // 64 kHz: 16 times 4000 Bd
    EXPECT_DOUBLE_EQ(h.tick_ns, 7812.5);  // 128 kHz: 16 times 8000 Bd
    // 64 and 128 ticks are 1 ms at the nominal clock, short of it at the
    // fastest (0.25 % fast at full speed, 0.05 % at high speed).
    EXPECT_EQ(adapters::ftdi::wait_ticks(r, 1000), 65u);
    EXPECT_EQ(adapters::ftdi::wait_ticks(h, 1000), 129u);
    EXPECT_EQ(adapters::ftdi::wait_ticks(r, 50'000), 3208u);  // 3200 * 1.0025, exactly
    EXPECT_EQ(adapters::ftdi::wait_ticks(h, 50'000), 6404u);  // 6400 * 1.0005 = 6403.2
    EXPECT_EQ(adapters::ftdi::wait_ticks(r, 0), 0u);
}

TEST(FtdiStream, AWriteAndAReadKeepEveryWaitAtThePins) {
    for (const Case& c : cables) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, c.transfer_us);
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        ASSERT_NE(rig.stream, nullptr);
        WaitLog log(*backend);
        const CableRunResult out =
            run_program(log, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
        expect_written_and_read(out, rig.pager);
        // The link goes with the backend.
        const unsigned long writes = rig.link->writes;
        backend.reset();
        const WaitReport r = check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        // Every status read the program made sampled the pins once.
        unsigned long reads = 0;
        for (const WaitLog::Event& e : log.events) reads += e.kind == WaitLog::Event::in;
        EXPECT_EQ(r.samples, reads);
        EXPECT_TRUE(rig.chip.misuse.empty()) << rig.chip.misuse.front();
        EXPECT_FALSE(rig.chip.syncbb());
        EXPECT_EQ(rig.chip.rx_pending(), 0u);
        // The stream went out in fewer than half as many writes as changes.
        EXPECT_LT(writes * 2, r.changes);
    }
}

TEST(FtdiStream, ALateHostOrAFastClockOnlyMakesWaitsLonger) {
    struct Late {
        const char* what;
        std::uint64_t host_delay_us;
        double clock_speed;
    };
    for (const Case& c : cables)
        for (const Late& l : {Late{"host late by up to 2 ms", 2000, 1.0}, Late{"the chip's clock at its fastest", 0,
                                                                             c.part == Part::ft232r ? 1.0025 : 1.0005}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + l.what);
            ModelRig rig(c.part, c.transfer_us, false, l.clock_speed, 3);
            auto backend = rig.open();
            ASSERT_TRUE(backend) << rig.error;
            rig.link->host_delay_max_us = l.host_delay_us;
            WaitLog log(*backend);
            const CableRunResult out =
                run_program(log, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
            expect_written_and_read(out, rig.pager);
            const std::uint64_t delayed = rig.link->host_delayed_us;
            backend.reset();
            const WaitReport r = check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
            EXPECT_TRUE(r.faults.empty()) << r.faults.front();
            if (l.host_delay_us) {
                EXPECT_GT(delayed, 100'000u);
            }
        }
}

TEST(FtdiStream, AWaitOneTickShortIsCaughtAtThePins) {
    for (const Case& c : cables) {
        SCOPED_TRACE(c.what);
        // The chip's clock at the fast end of its tolerance: the count that
        // allows for it keeps every wait, one tick less than the chip needs
        // for 1 ms does not. The count may allow for more than the chip's
        // tolerance: the check's error, when that is the larger.
        const double speed = c.part == Part::ft232r ? 1.0025 : 1.0005;
        ModelRig rig(c.part, c.transfer_us, false, speed);
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        const auto needed = static_cast<unsigned>(std::ceil(1000 * speed / rig.chip.tick_us()));
        const auto counted = static_cast<unsigned>(adapters::ftdi::wait_ticks(rig.stream->timing(), 1000));
        ASSERT_GE(counted, needed);
        rig.stream->ticks_short = counted - needed + 1;
        WaitLog log(*backend);
        (void)run_program(log, rig.host, {keys::f4, keys::enter, keys::esc});
        backend.reset();
        const WaitReport r = check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
        ASSERT_FALSE(r.faults.empty());
        EXPECT_NE(r.faults.front().find("for waits of 1000 us"), std::string::npos) << r.faults.front();
    }
}

TEST(FtdiStream, DoIsTheSampleAfterTheWait) {
    // One word read on the pins: the sixteen bits the chip shows, read
    // right, with each sample at least 1 ms after the rising SK edge.
    for (const Case& c : cables) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, c.transfer_us);
        rig.pager.chip->set_word(5, 0xA5C3);
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        WaitLog log(*backend);
        std::uint32_t slot = 0;
        run_program(log, rig.host, {keys::esc}, [&](int wait) {
            if (wait == 0) {
                vx::word_read(5, slot);
                vx::samples_due();
            }
        });
        EXPECT_EQ(slot, 0xA5C3u);
        backend.reset();
        const WaitReport r = check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_EQ(r.samples, 3u + 17u);  // the probe's three, the word's dummy bit and sixteen
        EXPECT_GE(r.least_slack_us, 0);
        EXPECT_TRUE(rig.pager.chip->faults().empty());
    }
}

// Every access an observer is told of, with its time.
struct Stamps final : platform::PortObserver {
    struct Access {
        bool in;
        std::uint8_t value;
        std::uint64_t t_us;
    };
    std::vector<Access> seen;
    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t) override {
        if (port == idwriter::bases[0]) seen.push_back({false, value, t});
    }
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t) override {
        if (port == idwriter::bases[0] + idwriter::status_offset) seen.push_back({true, value, t});
    }
};

TEST(FtdiStream, AReadsWordsGoOutAsOneStreamAndLandAtTheClose) {
    // The sixty words of a read, the three lock words read twice and each
    // carried word's reads: the program waits on the cable's answers once
    // an exchange, and once a read of a carried word (whether to read it
    // again follows from it), never once a sample.
    for (const Case& c : cables) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, c.transfer_us);
        for (int w = 0; w < 64; ++w) rig.pager.chip->set_word(w, static_cast<std::uint16_t>(0x2E17 * (w + 1)));
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        unsigned long read_waits = 0, lock_waits = 0;
        WaitLog log(*backend);
        run_program(log, rig.host, {keys::esc}, [&](int wait) {
            if (wait != 0) return;
            unsigned long before = rig.stream->answers_awaited();
            vx::eeprd();
            read_waits = rig.stream->answers_awaited() - before;
            before = rig.stream->answers_awaited();
            (void)vx::pager_locked();
            lock_waits = rig.stream->answers_awaited() - before;
        });
        EXPECT_EQ(read_waits, 1u);
        EXPECT_EQ(lock_waits, 1u);
        for (int w = 0; w < 60; ++w) EXPECT_EQ(vx::image_word(w), rig.pager.chip->word(w)) << w;
        EXPECT_EQ(vx::lock_first, rig.pager.chip->word(19));
        EXPECT_EQ(vx::lock_second, rig.pager.chip->word(19));
        EXPECT_EQ(vx::pager[21], rig.pager.chip->word(21));
        EXPECT_EQ(vx::no_chip, 0u);
        backend.reset();
        const WaitReport r = check_waits(log.events, rig.config.pins, rig.writer.changes(), rig.samples_us());
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_GE(r.samples, 17u * 66);
    }
}

TEST(FtdiStream, TheTraceStampsEachSampleWhereTheStreamTookIt) {
    // A trace's times in cable timing are the stream's: each DO sample of a
    // READ 1 ms or more after the SK edge before it, as at the pins, and
    // never later than the chip took it.
    for (const Case& c : cables) {
        SCOPED_TRACE(c.what);
        ModelRig rig(c.part, c.transfer_us);
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        Stamps stamps;
        run_program(*backend, rig.host, {keys::f4, keys::enter, keys::esc}, [](int) {}, {&stamps});
        backend.reset();
        const std::vector<std::uint64_t> at_pins = rig.samples_us();
        std::size_t k = 0, after_edge = 0;
        std::uint64_t last = 0, edge = 0;
        bool sk = false, edge_just_before = false;
        for (const Stamps::Access& a : stamps.seen) {
            EXPECT_GE(a.t_us, last);
            last = a.t_us;
            if (!a.in) {
                const bool rose = !sk && (a.value & idwriter::sk);
                sk = (a.value & idwriter::sk) != 0;
                edge_just_before = rose;
                if (rose) edge = a.t_us;
                continue;
            }
            ASSERT_LT(k, at_pins.size());
            EXPECT_LE(a.t_us, at_pins[k] + 1) << "sample " << k;
            ++k;
            if (!edge_just_before) continue;
            ++after_edge;
            EXPECT_GE(a.t_us - edge, 1000u) << "sample " << k - 1;
        }
        EXPECT_EQ(k, at_pins.size());
        EXPECT_GE(after_edge, 17u * 66);  // the lock check's six words and the read's sixty
    }
}

TEST(FtdiStream, TheCableGoneDuringAReadIsSaidOnce) {
    // Pulled out at points all through an F4: before a write, a read or a
    // control request, whichever comes next.
    std::uint64_t f4_ms = 0;
    {
        ModelRig clean(Part::ft232r, 1000);
        auto backend = clean.open();
        ASSERT_TRUE(backend) << clean.error;
        (void)run_program(*backend, clean.host, {keys::f4, keys::enter, keys::esc});
        f4_ms = clean.host.now_us() / 1000;
    }
    for (std::uint64_t at_ms = 300; at_ms + 50 < f4_ms; at_ms += 337) {
        SCOPED_TRACE(at_ms);
        ModelRig pulled(Part::ft232r, 1000);
        auto backend = pulled.open();
        ASSERT_TRUE(backend) << pulled.error;
        bool done = false;
        pulled.link->before_call = [&] {
            if (!done && pulled.host.now_us() > at_ms * 1000) {
                pulled.chip.unplug(pulled.host.now_us());
                done = true;
            }
        };
        const CableRunResult gone = run_program(*backend, pulled.host, {keys::f4, keys::enter, keys::esc});
        ASSERT_TRUE(done);
        ASSERT_EQ(gone.diagnostics.size(), 1u);
        EXPECT_NE(gone.diagnostics[0].find("the cable has gone"), std::string::npos) << gone.diagnostics[0];
        EXPECT_FALSE(gone.shown("   Read OK ! Press any Key to Continus"));
        // No read of a size libftdi cannot take (0 frees its buffer, which
        // it frees again when the context goes).
        EXPECT_TRUE(pulled.link->bad_chunks.empty()) << pulled.link->bad_chunks.front();
    }
}

}  // namespace
}  // namespace vx::test
