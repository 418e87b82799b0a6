// The CH341A board: the UIO packets the adapter builds, the boards it
// refuses by their IDs, and read, write and verify through the adapter on
// the suite's model of the board with a 93C46 on a clip on its D lines:
// every datasheet minimum at the model's pins (and a wait cut short caught
// there), the board's wait checked at open, and the board pulled out.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_lines.h"
#include "adapters/ch341a/ch341a_open.h"
#include "adapters/ch341a/ch341a_uio.h"
#include "platform/lines/chip_timing.h"
#include "platform/lines/clip_lines.h"
#include "platform/lines/port_face.h"
#include "sim/ch341a/ch341a_board.h"
#include "tests/cable_run.h"
#include "tests/cable_writer.h"
#include "tests/ch341a_model_link.h"
#include "tests/chip_timing_check.h"
#include "vxprog/idwriter.h"

namespace vx::test {
namespace {

namespace ch = adapters::ch341a;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The commands of whole packets, each packet checked for its frame: the
// stream byte first, 32 bytes, an end after its commands, and nothing but
// ends after that.
std::vector<std::vector<std::uint8_t>> commands_of(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> packets;
    EXPECT_EQ(bytes.size() % 32, 0u);
    for (std::size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        EXPECT_EQ(bytes[at], 0xAB);
        std::vector<std::uint8_t> c;
        std::size_t k = at + 1;
        for (; k < at + 32 && bytes[k] != 0x20; ++k) c.push_back(bytes[k]);
        EXPECT_LT(k, at + 32) << "a packet without its end";
        for (; k < at + 32; ++k) EXPECT_EQ(bytes[k], 0x20);
        EXPECT_LE(c.size(), 30u);
        packets.push_back(c);
    }
    return packets;
}

TEST(Ch341aUio, PacketsAndTheirLimits) {
    struct Case {
        const char* what;
        void (*fill)(ch::UioPackets&);
        std::vector<std::size_t> commands;  // in each packet
        std::size_t reads;
    };
    const Case cases[] = {
        {"nothing", [](ch::UioPackets&) {}, {}, 0},
        {"30 commands fill one packet", [](ch::UioPackets& p) { for (int k = 0; k < 30; ++k) p.out(k & 1); }, {30}, 0},
        {"the 31st opens a second", [](ch::UioPackets& p) { for (int k = 0; k < 31; ++k) p.out(k & 1); }, {30, 1}, 0},
        {"a wait of 63 us is one command", [](ch::UioPackets& p) { p.wait(63); }, {1}, 0},
        {"one of 64 is two", [](ch::UioPackets& p) { p.wait(64); }, {2}, 0},
        {"1 ms is 16 waits", [](ch::UioPackets& p) { p.wait(1000); }, {16}, 0},
        {"50 ms runs over packets", [](ch::UioPackets& p) { p.wait(50'000); }, {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 14}, 0},
        {"reads counted", [](ch::UioPackets& p) { p.out(1); p.read(); p.wait(2); p.read(); }, {4}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ch::UioPackets p;
        c.fill(p);
        const auto packets = commands_of(p.bytes());
        std::vector<std::size_t> sizes;
        for (const auto& k : packets) sizes.push_back(k.size());
        EXPECT_EQ(sizes, c.commands);
        EXPECT_EQ(p.reads(), c.reads);
    }
    // Each code as the chip takes it; a wait never over 63 and never 0.
    ch::UioPackets p;
    p.out(0xFF);
    p.directions(0x29);
    p.read();
    p.wait(1000);
    const auto c = commands_of(p.bytes())[0];
    EXPECT_EQ(c[0], 0xBF);  // D0 to D5 only
    EXPECT_EQ(c[1], 0x69);
    EXPECT_EQ(c[2], 0x00);
    unsigned us = 0;
    for (std::size_t k = 3; k < c.size(); ++k) {
        ASSERT_EQ(c[k] & 0xC0, 0xC0);
        EXPECT_GE(c[k] & 0x3F, 1);
        us += c[k] & 0x3F;
    }
    EXPECT_EQ(us, 1000u);
    p.clear();
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.reads(), 0u);
}

// A board on the model with a 93C46 on a clip on its D lines.
struct BoardRig {
    explicit BoardRig(sim::ch341a::BoardOptions o = {}, unsigned twp_us = sim::Eeprom93C46::default_twp_us)
        : board(o), eeprom(board.pins_clock(), twp_us) {
        board.on_pins = [this](std::uint8_t levels, std::uint64_t) { writer.set_pins(levels); };
        board.read_pin = [this](int pin) { return writer.level(pin); };
        config.pins = ch::default_ch341a_pins();
        writer.clip = true;
        writer.wire(config.pins);
    }
    std::unique_ptr<platform::PortBackend> open(std::vector<Ch341aModelLink::Plugged> more = {}) {
        more.insert(more.begin(), {1, 4, &board});
        auto l = std::make_unique<Ch341aModelLink>(host, more);
        link = l.get();
        error.clear();
        auto backend = ch::open_ch341a(config, std::move(l), host, error, &found);
        if (backend) {
            auto* face = static_cast<platform::PortFace*>(backend.get());
            driver = face->port_at(idwriter::bases[0])->driver();
        }
        return backend;
    }
    ch::Ch341aLines* lines() const {
        auto* clip = dynamic_cast<platform::ClipLines*>(driver);
        return clip ? dynamic_cast<ch::Ch341aLines*>(&clip->pins()) : nullptr;
    }

    platform::VirtualClock host;
    sim::ch341a::Board board;
    sim::Eeprom93C46 eeprom;
    CableWriter writer{board.pins_clock(), &eeprom};
    ch::Ch341aConfig config;
    Ch341aModelLink* link = nullptr;
    platform::LineDriver* driver = nullptr;
    ch::DelayFinding found;
    std::string error;
};

TEST(Ch341aBoards, TheOtherModesAreRefusedByName) {
    struct Case {
        std::uint16_t pid;
        const char* named;
        bool by_device;
    };
    for (const Case c : {Case{0x5523, "CH341A board in its serial mode (1a86:5523), bus 001 device 004 is in its serial mode", false},
                         Case{0x7523, "CH340 serial chip (1a86:7523), bus 001 device 004", false},
                         Case{0x5523, "(VXPROG_CH341A=d:001/004)", true}}) {
        SCOPED_TRACE(c.named);
        BoardRig rig({.pid = c.pid});
        if (c.by_device) {
            ASSERT_FALSE(ch::parse_device("d:001/004", rig.config));
        }
        EXPECT_FALSE(rig.open());
        EXPECT_TRUE(has(rig.error, c.named)) << rig.error;
        EXPECT_TRUE(has(rig.error, "mode jumper")) << rig.error;
        EXPECT_EQ(rig.board.transfers, 0u);  // never opened
    }
    // Beside a board in its programmer mode, the other is left alone.
    BoardRig rig;
    sim::ch341a::Board serial({.pid = 0x5523});
    EXPECT_TRUE(rig.open({{1, 5, &serial}})) << rig.error;
    // Two in the programmer mode: one must be named.
    BoardRig two;
    sim::ch341a::Board other({});
    EXPECT_FALSE(two.open({{1, 6, &other}}));
    EXPECT_TRUE(has(two.error, "more than one CH341A board")) << two.error;
    // None at all: the port answers nothing, and says why.
    platform::VirtualClock host;
    std::string error;
    ch::Ch341aConfig config;
    config.pins = ch::default_ch341a_pins();
    auto absent = ch::open_ch341a(config, std::make_unique<Ch341aModelLink>(host, std::vector<Ch341aModelLink::Plugged>{}),
                                  host, error);
    ASSERT_TRUE(absent);
    ASSERT_EQ(absent->diagnostics().size(), 1u);
    EXPECT_TRUE(has(absent->diagnostics()[0], "no CH341A board (1a86:5512)")) << absent->diagnostics()[0];
}

TEST(Ch341aBoards, SettingsAndPins) {
    ch::Ch341aConfig config;
    for (const char* bad : {"001/004", "d:1", "d:0/4", "d:1/256", "d:a/4"}) {
        SCOPED_TRACE(bad);
        const auto why = ch::parse_device(bad, config);
        ASSERT_TRUE(why);
        EXPECT_TRUE(has(*why, "give d:BUS/DEV")) << *why;
    }
    EXPECT_FALSE(ch::parse_device("d:3/12", config));
    EXPECT_EQ(config.bus, 3);
    EXPECT_EQ(config.address, 12);
    // The stream drives D0 to D5 only.
    BoardRig rig;
    ASSERT_FALSE(platform::parse_pin_map("CS=6,SK=3,DI=5,DO=7", rig.config.pins));
    EXPECT_FALSE(rig.open());
    EXPECT_TRUE(has(rig.error, "CS=6 is not a D line the UIO stream can drive")) << rig.error;
}

const std::string write_ok = "    Write OK! Press any key to continus";
const std::string read_ok = "   Read OK ! Press any Key to Continus";

// F1 then F4 on the clip: the chip holds what was written and the read
// shows it; at the model's pins every datasheet minimum is kept, D0 falls
// before the first SK edge and is low at the end.
TEST(Ch341aRun, WriteReadAndEveryMinimumAtThePins) {
    BoardRig rig;
    auto backend = rig.open();
    ASSERT_TRUE(backend) << rig.error;
    EXPECT_TRUE(backend->clip());
    EXPECT_EQ(rig.found.outcome, ch::DelayFinding::Outcome::counted);
    EXPECT_LE(rig.found.count_us, 0.9975);
    EXPECT_TRUE(has(backend->facts_at(idwriter::bases[0]).at(0), "wiring CS=0,SK=3,DI=5,DO=7: UIO wait of 1 us: measured "))
        << backend->facts_at(idwriter::bases[0]).at(0);
    const CableRunResult out = run_program(*backend, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
    backend.reset();
    EXPECT_TRUE(out.shown(write_ok));
    EXPECT_TRUE(out.shown(read_ok));
    EXPECT_EQ(rig.eeprom.word(19), 0xAAAA);
    EXPECT_TRUE(rig.eeprom.faults().empty()) << rig.eeprom.faults().front().what;
    EXPECT_TRUE(rig.board.misuse.empty()) << rig.board.misuse.front();
    const ChipTimingReport r = check_chip_timing(rig.writer.changes(), rig.writer.do_samples());
    EXPECT_EQ(r.short_count, 0u) << r.faults.front();
    EXPECT_GT(r.checked, 10000u);
    // The board came up with D0 high (the socket's CS#): its first change
    // takes every line low, before any SK edge.
    const auto& changes = rig.writer.changes();
    ASSERT_GT(changes.size(), 2u);
    EXPECT_EQ(changes[0].lines, 0);
    EXPECT_EQ(changes.back().lines & idwriter::cs, 0);
    EXPECT_EQ(rig.board.outputs() & 0x01, 0);
}

// A wait cut short by the board's microseconds is seen at the model's
// pins; a board whose microsecond runs 5 % short is refused at open; one
// 0.2 % short, within the chip's tolerance, is taken, its waits counted at
// the shortest the check allows, and they hold at the pins.
TEST(Ch341aRun, AShortWaitIsCaughtAtThePins) {
    {
        BoardRig rig;
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        ASSERT_TRUE(rig.lines());
        rig.lines()->us_short = 2;
        const CableRunResult out = run_program(*backend, rig.host, {keys::f4, keys::enter, keys::esc});
        const ChipTimingReport r = check_chip_timing(rig.writer.changes(), rig.writer.do_samples());
        EXPECT_GT(r.short_count, 0u);
        EXPECT_LT(r.sk_high, 2u);
    }
    {
        BoardRig rig({.delay_speed = 1.05});
        EXPECT_FALSE(rig.open());
        EXPECT_EQ(rig.found.outcome, ch::DelayFinding::Outcome::too_short);
        EXPECT_TRUE(has(rig.error, "bus 001 device 004: its UIO wait of 1 us lasted")) << rig.error;
    }
    {
        BoardRig rig({.delay_speed = 1.002});
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        const CableRunResult out = run_program(*backend, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
        EXPECT_TRUE(out.shown(write_ok));
        EXPECT_TRUE(out.shown(read_ok));
        const ChipTimingReport r = check_chip_timing(rig.writer.changes(), rig.writer.do_samples());
        EXPECT_EQ(r.short_count, 0u) << r.faults.front();
    }
}

// The ready poll takes its samples in chunks, each the clip's wait after
// the one before: a chip with the slowest write cycle of the datasheets
// still finishes within the poll, and every minimum holds.
TEST(Ch341aRun, TheReadyPollOutlastsTheSlowestWriteCycle) {
    BoardRig rig({}, platform::chip_timing::write_cycle_us);
    auto backend = rig.open();
    ASSERT_TRUE(backend) << rig.error;
    const CableRunResult out = run_program(*backend, rig.host, {keys::f1, keys::enter, keys::esc});
    EXPECT_TRUE(out.shown(write_ok));
    EXPECT_EQ(rig.eeprom.word(19), 0xAAAA);
    EXPECT_TRUE(rig.eeprom.faults().empty()) << rig.eeprom.faults().front().what;
    const ChipTimingReport r = check_chip_timing(rig.writer.changes(), rig.writer.do_samples());
    EXPECT_EQ(r.short_count, 0u) << r.faults.front();
}

// Samples taken later never leave more reads unread on the board than it
// holds: a run of them longer than that still comes back whole.
TEST(Ch341aRun, SamplesLaterBeyondTheBoardsReads) {
    BoardRig rig;
    auto backend = rig.open();
    ASSERT_TRUE(backend) << rig.error;
    ASSERT_TRUE(rig.lines());
    for (int k = 0; k < 80; ++k) ASSERT_TRUE(rig.lines()->sample_later());
    std::vector<platform::LineDriver::LateSample> samples;
    rig.lines()->samples_due(samples);
    ASSERT_EQ(samples.size(), 80u);
    for (const auto& s : samples) EXPECT_EQ(s.low & idwriter::data_out, 0);  // DO on its pull-up, CS low
    EXPECT_TRUE(rig.lines()->diagnostics().empty()) << rig.lines()->diagnostics().front();
    EXPECT_TRUE(rig.board.misuse.empty()) << rig.board.misuse.front();
}

// The ID writer's wiring through a pin map (LOOP_OUT D1, SUPPLY D2, LOOP_IN
// D6: lines the common board does not bring out), on the model only: its
// 1 ms and 50 ms waits in the board's stream, and the board pulled during
// the 50 ms wait, whose packets fill more than a transfer.
TEST(Ch341aRun, TheIdWritersWiringOnAPinMap) {
    BoardRig rig;
    ASSERT_FALSE(platform::parse_pin_map("DI=5,LOOP_OUT=1,CS=0,SK=3,SUPPLY=2,DO=7,LOOP_IN=6", rig.config.pins));
    rig.writer.clip = false;
    rig.writer.wire(rig.config.pins);
    auto backend = rig.open();
    ASSERT_TRUE(backend) << rig.error;
    EXPECT_FALSE(backend->clip());
    const CableRunResult out = run_program(*backend, rig.host, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
    EXPECT_TRUE(out.shown(write_ok));
    EXPECT_TRUE(out.shown(read_ok));
    EXPECT_TRUE(rig.eeprom.faults().empty()) << rig.eeprom.faults().front().what;
    // Every SK phase of an exchange a whole millisecond at the pins.
    const ChipTimingReport r = check_chip_timing(rig.writer.changes(), rig.writer.do_samples());
    EXPECT_GE(r.sk_high, 1000u);
    EXPECT_GE(r.sk_low, 1000u);

    BoardRig pulled;
    pulled.config.pins = rig.config.pins;
    pulled.writer.clip = false;
    pulled.writer.wire(pulled.config.pins);
    auto gone_backend = pulled.open();
    ASSERT_TRUE(gone_backend) << pulled.error;
    unsigned long writes = 0;
    pulled.link->before_call = [&] {
        // The F4's first transfer of packets: its 50 ms lead-in.
        if (pulled.link->writes > 4 && ++writes == 1) pulled.board.unplug(pulled.host.now_us());
    };
    const CableRunResult gone = run_program(*gone_backend, pulled.host, {keys::f4, keys::enter, keys::esc});
    ASSERT_EQ(gone.diagnostics.size(), 1u);
    EXPECT_TRUE(has(gone.diagnostics[0], "the board has gone")) << gone.diagnostics[0];
    EXPECT_FALSE(gone.shown(read_ok));
}

TEST(Ch341aRun, TheBoardGoneDuringAReadIsSaidOnce) {
    // At points all through an F4, from its first transfer on.
    for (std::uint64_t after_us = 0; after_us < 100'000; after_us += 9'000) {
        SCOPED_TRACE(after_us);
        BoardRig rig;
        auto backend = rig.open();
        ASSERT_TRUE(backend) << rig.error;
        const std::uint64_t from = rig.host.now_us();
        bool done = false;
        rig.link->before_call = [&] {
            if (!done && rig.host.now_us() >= from + after_us) {
                rig.board.unplug(rig.host.now_us());
                done = true;
            }
        };
        const CableRunResult gone = run_program(*backend, rig.host, {keys::f4, keys::enter, keys::esc});
        ASSERT_TRUE(done);
        ASSERT_EQ(gone.diagnostics.size(), 1u);
        EXPECT_TRUE(has(gone.diagnostics[0], "CH341A board, bus 001 device 004")) << gone.diagnostics[0];
        EXPECT_TRUE(has(gone.diagnostics[0], "the board has gone")) << gone.diagnostics[0];
        EXPECT_FALSE(gone.shown(read_ok));
    }
}

}  // namespace
}  // namespace vx::test
