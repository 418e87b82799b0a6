// The VCD line trace, read back from its file and decoded as a Microwire
// decoder does it (DI taken at rising SK, DO at falling SK, CS framing).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "eeprom/eeprom.h"
#include "trace/line_trace.h"
#include "sim/eeprom93c46.h"
#include "sim/sim_bus.h"
#include "vxprog/idwriter.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"
#include "trace/vcd_reader.h"

namespace vx::test {
namespace {

using platform::LineTrace;
// The reader of the product, as a viewer reads the file back.
using namespace trace;

struct Bench {
    Bench() {
        chip.set_word(5, 0xA55A);
        chip.set_word(6, 0x0F0F);
    }
    platform::VirtualClock clock;
    sim::Eeprom93C46 chip{clock};
    sim::SimBus bus{{{0x378, sim::SimDevice::adapter}}, &chip};
    platform::PortSpace ports{bus, clock};
    ProgramLink link{ports, clock};
};

std::unique_ptr<LineTrace> open_trace(const std::string& path) {
    std::string error;
    auto trace = LineTrace::open(path, error);
    EXPECT_TRUE(trace) << error;
    if (trace) {
        EXPECT_TRUE(trace->begin(error)) << error;
    }
    return trace;
}

TEST(LineTrace, AShortExchangeReadsBackAndDecodes) {
    ScratchDir dir;
    Bench b;
    auto trace = open_trace(dir.file("run.vcd"));
    b.ports.observe(trace.get());
    b.clock.delay_ms(7);
    b.link.start_up();
    const std::uint64_t supply_on = b.clock.now_us();
    b.link.wenp();
    ASSERT_TRUE(b.link.write_word(6, 0x1234));
    b.link.wdsp();
    EXPECT_EQ(b.link.read_word(5), 0xA55A);
    b.link.shut_down();
    trace->close();
    EXPECT_TRUE(trace->diagnostics().empty());

    const Vcd vcd = parse_vcd(read_bytes(dir.file("run.vcd")));
    EXPECT_EQ(vcd.problems, "");
    EXPECT_EQ(vcd.timescale, "1us");
    EXPECT_EQ(vcd.names, (std::vector<std::string>{"CS", "SK", "DI", "DO"}));
    EXPECT_EQ(vcd.first_time, 0u);
    EXPECT_FALSE(vcd.values_after_last_time);
    EXPECT_EQ(vcd.initial, (std::map<std::string, int>{{"CS", 0}, {"SK", 0}, {"DI", 0}, {"DO", 1}}));
    ASSERT_FALSE(vcd.changes.empty());
    EXPECT_GT(vcd.changes.front().t, supply_on) << "the first change comes after the supply was switched on";

    const std::vector<Packet> packets = decode(vcd);
    // EWEN, WRITE, the ready poll, EWDS, READ.
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[0].di, (std::vector<int>{1, 0, 0, 1, 1, 0, 0, 0, 0}));
    ASSERT_EQ(packets[1].di.size(), 25u);
    EXPECT_EQ(bits_value(packets[1].di, 0, 9), 0x146);
    EXPECT_EQ(bits_value(packets[1].di, 9, 16), 0x1234);
    EXPECT_TRUE(packets[2].di.empty()) << "the poll clocks nothing";
    EXPECT_EQ(bits_value(packets[3].di, 0, 9), 0x100);
    ASSERT_EQ(packets[4].di.size(), 25u);
    EXPECT_EQ(bits_value(packets[4].di, 0, 9), 0x185);
    // DO is known at the program's samples only, so the dummy bit, which it
    // never samples, does not show; the sixteen data bits do.
    ASSERT_EQ(packets[4].do_at_fall.size(), 25u);
    EXPECT_EQ(bits_value(packets[4].do_at_fall, 9, 16), 0xA55A);

    // The poll saw busy, then ready.
    std::vector<int> do_in_poll;
    bool in_poll = false;
    int cs_rises = 0;
    for (const Change& c : vcd.changes) {
        if (c.name == "CS") {
            if (c.level) in_poll = ++cs_rises == 3;
            else in_poll = false;
        }
        if (in_poll && c.name == "DO") do_in_poll.push_back(c.level);
    }
    EXPECT_EQ(do_in_poll, (std::vector<int>{0, 1}));
}

// A clock that stands still: every change still gets a time of its own.
class FrozenClock final : public platform::Clock {
public:
    std::uint64_t now_us() override { return 500; }
    void delay_ms(unsigned) override {}
    void delay_until_us(std::uint64_t) override {}
    void port_access() override {}
};

TEST(LineTrace, ChangesWhileTheClockStandsKeepTheirOrderOneTickApart) {
    ScratchDir dir;
    FrozenClock clock;
    sim::SimBus bus({{0x378, sim::SimDevice::adapter}}, nullptr);
    platform::PortSpace ports(bus, clock);
    auto trace = open_trace(dir.file("t.vcd"));
    ports.observe(trace.get());
    ports.out(0x378, 0x30);
    ports.out(0x378, 0x30 | 0x04);         // CS
    ports.out(0x378, 0x30 | 0x04 | 0x09);  // DI and SK in one write: DI first
    ports.out(0x378, 0x30 | 0x01);         // CS and SK fall together: CS first
    ports.in(0x379);                       // DO undriven: high, as at #0, not recorded
    trace->close();
    const Vcd vcd = parse_vcd(read_bytes(dir.file("t.vcd")));
    EXPECT_EQ(vcd.problems, "");
    std::vector<std::string> got;
    for (const Change& c : vcd.changes) got.push_back(std::to_string(c.t) + " " + c.name + "=" + std::to_string(c.level));
    EXPECT_EQ(got, (std::vector<std::string>{"500 CS=1", "501 DI=1", "502 SK=1", "503 CS=0", "504 SK=0"}));
}

TEST(LineTrace, FollowsThePortWhereTheSupplyIsSwitchedOn) {
    ScratchDir dir;
    platform::VirtualClock clock;
    sim::SimBus bus({{0x378, sim::SimDevice::printer}, {0x278, sim::SimDevice::adapter}}, nullptr);
    platform::PortSpace ports(bus, clock);
    auto trace = open_trace(dir.file("t.vcd"));
    ports.observe(trace.get());
    ports.out(0x21, 0xB8);  // the interrupt mask is no adapter, whatever its bits
    ports.out(0x378, 0x55);
    ports.out(0x378, 0x57);
    ports.in(0x279);  // DO before the adapter is known: the level at #0
    ports.out(0x278, 0x12);
    EXPECT_FALSE(trace->following());
    ports.out(0x278, 0x32);
    ASSERT_TRUE(trace->following());
    EXPECT_EQ(trace->base(), 0x278);
    ports.out(0x378, 0x3F);  // the other port no longer counts
    ports.out(0x278, 0x36);
    trace->close();
    const Vcd vcd = parse_vcd(read_bytes(dir.file("t.vcd")));
    EXPECT_EQ(vcd.initial, (std::map<std::string, int>{{"CS", 0}, {"SK", 0}, {"DI", 0}, {"DO", 1}}));
    ASSERT_EQ(vcd.changes.size(), 1u);
    EXPECT_EQ(vcd.changes[0].name, "CS");
}

TEST(LineTrace, DoIsRecordedAtStatusReadsWhenItChanges) {
    ScratchDir dir;
    Bench b;
    auto trace = open_trace(dir.file("t.vcd"));
    b.ports.observe(trace.get());
    b.link.start_up();
    b.chip.set_word(0, 0xFF00);
    EXPECT_EQ(b.link.read_word(0), 0xFF00);
    trace->close();
    std::vector<int> dos;
    for (const Change& c : parse_vcd(read_bytes(dir.file("t.vcd"))).changes)
        if (c.name == "DO") dos.push_back(c.level);
    // Seventeen reads (DO 1 at #0): the dummy 0, eight 1s, then eight 0s.
    EXPECT_EQ(dos, (std::vector<int>{0, 1, 0}));
}

TEST(LineTrace, FollowsTheProgramToItsAdapter) {
    ScratchDir dir;
    auto trace = open_trace(dir.file("run.vcd"));
    HarnessOptions options;
    options.ports = {{0x378, sim::SimDevice::printer}, {0x278, sim::SimDevice::adapter}};
    options.observers = {trace.get()};
    options.sim = sim::PagerConfig{};
    Harness h(options);
    h.start();
    h.hang_up();
    ASSERT_TRUE(h.finished());
    trace->close();
    EXPECT_TRUE(trace->diagnostics().empty());
    ASSERT_TRUE(trace->following());
    EXPECT_EQ(trace->base(), 0x278);
    const Vcd vcd = parse_vcd(read_bytes(dir.file("run.vcd")));
    EXPECT_EQ(vcd.problems, "");
    // The idle levels that start-up set before switching the supply on.
    EXPECT_EQ(vcd.initial, (std::map<std::string, int>{{"CS", 0}, {"SK", 0}, {"DI", 0}, {"DO", 1}}));
    for (const Change& c : vcd.changes) EXPECT_EQ(c.level, 0) << c.name << " at " << c.t << ": the way out only lowers lines";
}

// The header tells what was traced: when, by which version, on which
// adapter, device and base, with the four lines in the scope idwriter.
TEST(LineTrace, TheHeaderSaysWhatWasTraced) {
    ScratchDir dir;
    platform::VirtualClock clock;
    sim::SimBus bus({{0x378, sim::SimDevice::printer}, {0x278, sim::SimDevice::adapter}}, nullptr);
    platform::PortSpace ports(bus, clock);
    std::string error;
    // 2026-12-24 06:15:00 UTC
    auto trace = LineTrace::open(dir.file("t.vcd"), error, [] { return std::time_t{1798092900}; });
    ASSERT_TRUE(trace) << error;
    std::vector<std::uint16_t> asked;
    trace->label({"vxprog 9.8 (commit 1234abc)", "sim", [&](std::uint16_t base) {
                      asked.push_back(base);
                      return std::string("simulated");
                  }});
    ASSERT_TRUE(trace->begin(error)) << error;
    ports.observe(trace.get());
    ports.out(0x378, 0x10);  // one supply line is not the supply
    ports.out(0x278, 0x32);
    trace->close();
    const Vcd vcd = parse_vcd(read_bytes(dir.file("t.vcd")));
    EXPECT_EQ(vcd.problems, "");
    EXPECT_EQ(vcd.date, "2026-12-24 06:15:00 UTC");
    EXPECT_EQ(vcd.version, "vxprog 9.8 (commit 1234abc)");
    EXPECT_EQ(vcd.comment, "adapter sim, device simulated, base 0x278");
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{0x278})) << "the first port switched on is the one asked about";
    for (const char* name : {"CS", "SK", "DI", "DO"}) EXPECT_EQ(vcd.scope.at(name), "idwriter") << name;
}

TEST(LineTrace, TheHeaderLeavesOutWhatTheAdapterCannotSay) {
    struct Case {
        const char* adapter;
        const char* device;  // nullptr: no adapter found
        const char* comment;
    };
    for (const Case& c : {Case{"parport", "/dev/parport1", "adapter parport, device /dev/parport1, base 0x378"},
                          Case{"ftdi", "", "adapter ftdi, base 0x378"},
                          Case{"direct", nullptr, "adapter direct, no ID writer found"}}) {
        ScratchDir dir;
        platform::VirtualClock clock;
        sim::SimBus bus({{0x378, sim::SimDevice::adapter}}, nullptr);
        platform::PortSpace ports(bus, clock);
        std::string error;
        auto trace = LineTrace::open(dir.file("t.vcd"), error);
        ASSERT_TRUE(trace) << error;
        const std::string device = c.device ? c.device : "";
        trace->label({"vxprog", c.adapter, [&](std::uint16_t) { return device; }});
        ASSERT_TRUE(trace->begin(error)) << error;
        ports.observe(trace.get());
        if (c.device) ports.out(0x378, 0x30);
        trace->close();
        const Vcd vcd = parse_vcd(read_bytes(dir.file("t.vcd")));
        EXPECT_EQ(vcd.problems, "") << c.adapter;
        EXPECT_EQ(vcd.comment, c.comment);
    }
}

TEST(LineTrace, NoAdapterFoundStillGivesAReadableFile) {
    ScratchDir dir;
    auto trace = open_trace(dir.file("t.vcd"));
    trace->close();
    const Vcd vcd = parse_vcd(read_bytes(dir.file("t.vcd")));
    EXPECT_EQ(vcd.problems, "");
    EXPECT_EQ(vcd.first_time, 0u);
    EXPECT_EQ(vcd.initial.size(), 4u);
}

struct OpenFailure {
    const char* name;
    std::string (*path)(const ScratchDir&);
    const char* why;
    friend void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }
};

class TraceRefused : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(TraceRefused, AtStartNamingTheFileAndTheError) {
    ScratchDir dir;
    const std::string path = GetParam().path(dir);
    std::string error;
    EXPECT_FALSE(LineTrace::open(path, error));
    EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam().why), std::string::npos) << error;
    EXPECT_NE(error.find("VXPROG_TRACE"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceRefused,
    ::testing::Values(
        OpenFailure{"MissingDirectory", [](const ScratchDir& d) { return d.file("none/run.vcd"); },
                    "No such file or directory"},
        // A directory takes a file for each transaction; named with a
        // closing '/', it must be one.
        OpenFailure{"DirectoryThatDoesNotExist", [](const ScratchDir& d) { return d.file("none.d/"); },
                    "does not exist"},
        OpenFailure{"FileNamedAsADirectory",
                    [](const ScratchDir& d) {
                        write_bytes(d.file("file.txt"), "text\n");
                        return d.file("file.txt/");
                    },
                    "is not a directory"},
        // Only a regular file is ever truncated.
        OpenFailure{"Device", [](const ScratchDir&) { return std::string("/dev/full"); }, "not a regular file"},
        OpenFailure{"Fifo",
                    [](const ScratchDir& d) {
                        ::mkfifo(d.file("fifo").c_str(), 0600);
                        return d.file("fifo");
                    },
                    // Opened without waiting for a reader, so start-up never blocks.
                    "No such device or address"},
        OpenFailure{"SymbolicLink",
                    [](const ScratchDir& d) {
                        ::symlink("/dev/null", d.file("link").c_str());
                        return d.file("link");
                    },
                    "symbolic link"}),
    [](const auto& info) { return std::string(info.param.name); });

// Opened early, so that a path that cannot be a trace is refused before any
// port is touched; emptied only once the program has started, so that a start
// that fails in between keeps the last run's trace.
TEST(LineTrace, AnExistingFileIsLeftAsItWasUntilTheTraceBegins) {
    ScratchDir dir;
    const std::string path = dir.file("run.vcd");
    const std::string last_run = "$version an earlier run $end\n#0\n";
    write_bytes(path, last_run);
    {
        std::string error;
        auto trace = LineTrace::open(path, error);
        ASSERT_TRUE(trace) << error;
        trace->on_out(0x378, idwriter::supply, 5);  // nothing is recorded before it begins
        EXPECT_EQ(read_bytes(path), last_run);
        trace->close();
        EXPECT_TRUE(trace->diagnostics().empty());
    }
    EXPECT_EQ(read_bytes(path), last_run) << "a start that never began the trace";

    std::string error;
    auto trace = LineTrace::open(path, error);
    ASSERT_TRUE(trace) << error;
    ASSERT_TRUE(trace->begin(error)) << error;
    const std::string now = read_bytes(path);
    EXPECT_EQ(now.rfind("$date ", 0), 0u) << now;
    EXPECT_EQ(now.find("earlier"), std::string::npos) << now;
}

TEST(LineTrace, ANewFileIsMadeAtOpenAndEmptyUntilTheTraceBegins) {
    ScratchDir dir;
    std::string error;
    auto trace = LineTrace::open(dir.file("new.vcd"), error);
    ASSERT_TRUE(trace) << error;
    EXPECT_EQ(read_bytes(dir.file("new.vcd")), "");
}

// The header is written when the trace begins, so a file that cannot grow
// shows at start, not at the end of the run.
TEST(LineTrace, AFileThatCannotGrowIsRefusedAtStart) {
    ScratchDir dir;
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    auto trace = LineTrace::open(dir.file("run.vcd"), error);
    const bool begun = trace && trace->begin(error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_TRUE(trace) << error;
    EXPECT_FALSE(begun);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
}

TEST(LineTrace, AWriteErrorDuringTheRunGoesToDiagnostics) {
    ScratchDir dir;
    Bench b;
    auto trace = open_trace(dir.file("t.vcd"));
    b.ports.observe(trace.get());
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    b.link.start_up();
    for (int w = 0; w < 10; ++w) b.link.read_word(w);
    trace->close();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    const auto lines = trace->diagnostics();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'" + dir.file("t.vcd") + "'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("File too large"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// The program's own F1 and F4, traced and decoded as a Microwire decoder
// would: every command and every word read comes back out of the file.
TEST(LineTrace, TheProgramsWriteAndReadDecode) {
    ScratchDir dir;
    auto trace = open_trace(dir.file("run.vcd"));
    HarnessOptions options;
    options.observers = {trace.get()};
    sim::PagerConfig pager;
    pager.twp_us = 500;
    options.sim = pager;
    Harness h(options);
    h.start();
    h.extended(59);  // F1
    h.press(13);
    h.extended(62);  // F4
    h.press(13);
    h.hang_up();
    trace->close();
    const Vcd vcd = parse_vcd(read_bytes(dir.file("run.vcd")));
    EXPECT_EQ(vcd.problems, "");
    const std::vector<Packet> packets = decode(vcd);
    // F1: lock check (words 19 to 21 twice), EWEN, 60 writes each with its
    // poll pulse, EWDS, the read-back; F4: lock check, 60 reads, and the
    // three carried words again, three times each to make four in a row.
    ASSERT_EQ(packets.size(), 6u + 1 + 60 * 2 + 1 + 1 + 6 + 60 + 3 * 3);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(bits_value(packets[k].di, 0, 9), 0x193 + k % 3);
    EXPECT_EQ(bits_value(packets[6].di, 0, 9), 0x130);
    for (int w = 0; w < 60; ++w) {
        const Packet& write = packets[7 + 2 * w];
        ASSERT_EQ(write.di.size(), 25u) << w;
        EXPECT_EQ(bits_value(write.di, 0, 9), 0x140 + w);
        EXPECT_EQ(bits_value(write.di, 9, 16), static_cast<int>(image_word(w) & 0xFFFF)) << w;
        EXPECT_TRUE(packets[8 + 2 * w].di.empty());  // the ready poll clocks nothing
    }
    EXPECT_EQ(bits_value(packets[127].di, 0, 9), 0x100);
    const Packet& read_back = packets[128];
    EXPECT_EQ(bits_value(read_back.di, 0, 9), 0x191);
    EXPECT_EQ(bits_value(read_back.do_at_fall, 9, 16), 0xFA73);
    for (int w = 0; w < 60; ++w) {
        const Packet& read = packets[135 + w];
        EXPECT_EQ(bits_value(read.di, 0, 9), 0x180 + w);
        EXPECT_EQ(bits_value(read.do_at_fall, 9, 16), static_cast<int>(image_word(w) & 0xFFFF)) << w;
    }
    for (int k = 0; k < 9; ++k) EXPECT_EQ(bits_value(packets[195 + k].di, 0, 9), 0x180 + carried_words[k / 3]);
    EXPECT_TRUE(h.pager()->eeprom()->faults().empty());
}

}  // namespace
}  // namespace vx::test
