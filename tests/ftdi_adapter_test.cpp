// The ID writer on an FTDI cable: the settings, the choice of the device,
// the set-up of synchronous bit-bang, the lines as the ID writer sees them
// through a whole run with their timing, and what the operator is told when
// the cable cannot be had or goes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_lines.h"
#include "adapters/ftdi/ftdi_open.h"
#include "tests/cable_run.h"
#include "tests/cable_trace.h"
#include "tests/cable_writer.h"
#include "tests/ftdi_fake.h"
#include "tests/voice_heard.h"
#include "tests/wait_check.h"

namespace vx::test {
namespace {

using adapters::ftdi::Chip;
using adapters::ftdi::Failure;
using adapters::ftdi::FtdiConfig;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Hands the factory a link to a fake that outlives the backend.
class LinkTo final : public adapters::ftdi::Link {
public:
    explicit LinkTo(FakeFtdi& f) : f_(f) {}
    adapters::ftdi::Result list(std::vector<adapters::ftdi::Device>& d) override { return f_.list(d); }
    adapters::ftdi::Result open(const std::string& d, int c) override { return f_.open(d, c); }
    adapters::ftdi::Device opened() override { return f_.opened(); }
    int set_latency_timer(unsigned char ms) override { return f_.set_latency_timer(ms); }
    int set_bitmode(std::uint8_t o, std::uint8_t m) override { return f_.set_bitmode(o, m); }
    int set_baudrate(int r) override { return f_.set_baudrate(r); }
    int write(const std::uint8_t* b, int n) override { return f_.write(b, n); }
    int read(std::uint8_t* b, int n) override { return f_.read(b, n); }
    int read_pins(std::uint8_t& p) override { return f_.read_pins(p); }
    std::string error_text() override { return f_.error_text(); }
    void close() override { f_.close(); }

private:
    FakeFtdi& f_;
};

struct FtdiBench {
    FtdiBench() {
        fake.writer = &writer;
        // This fake answers transfer by transfer, as the host timing uses
        // the chip; the cable's own timing runs on the chip model.
        config.host_timing = true;
        config.pins = adapters::ftdi::default_ftdi_pins();
        writer.wire(config.pins);
    }
    std::unique_ptr<platform::PortBackend> open() {
        error.clear();
        return adapters::ftdi::open_ftdi(config, std::make_unique<LinkTo>(fake), clock, error);
    }
    void set_pins(const std::string& text) {
        ASSERT_FALSE(platform::parse_pin_map(text, config.pins));
        writer.wire(config.pins);
    }

    platform::VirtualClock clock;
    FakeFtdi fake{clock};
    ImagePager pager{fake.chip_clock()};
    CableWriter writer{fake.chip_clock(), pager.chip.get()};
    FtdiConfig config;
    std::string error;
};

// --- settings ---

TEST(FtdiSettings, DeviceAndChannelForms) {
    struct Case {
        std::string value;
        bool ok;
    };
    const std::vector<Case> devices = {
        {"d:1/4", true},
        {"d:003/012", true},
        {"d:008/009", true},  // decimal, as lsusb shows them
        {"i:0x0403:0x6001", true},
        {"i:1027:24577", true},
        {"i:0x0403:0x6014:1", true},
        {"s:0x0403:0x6001:A10K3", true},
        {"s:0x0403:0x6001:with:colons", true},
        {"", false},
        {"d:", false},
        {"d:1", false},
        {"d:1/", false},
        {"d:x/4", false},
        {"d:0x1/4", false},
        {"i:0x0403", false},
        {"i:0x0403:", false},
        {"i:0x0403:0x6001:", false},
        {"i:0x0403:0x6001:1:2", false},
        {"i:0x10000:0x6001", false},
        {"s:0x0403:0x6001", false},
        {"s:0x0403:0x6001:", false},
        {"x:0x0403:0x6001", false},
        {"/dev/ttyUSB0", false},
    };
    for (const Case& c : devices) {
        SCOPED_TRACE(c.value);
        FtdiConfig config;
        const auto why = adapters::ftdi::parse_device(c.value, config);
        EXPECT_EQ(!why, c.ok);
        EXPECT_EQ(config.device, c.ok ? c.value : "");
        if (why) {
            EXPECT_EQ(why->rfind("VXPROG_FTDI=" + c.value + " is not valid: give d:BUS/DEV", 0), 0u) << *why;
        }
    }
    // A serial as the maker wrote it: printable ASCII without a blank, at
    // most a USB string's 126 characters.
    const std::vector<std::pair<std::string, bool>> serials = {
        {"A10K3", true}, {"FT4XQ", true}, {"a-b_c.1", true}, {std::string(126, 'S'), true},
        {std::string(127, 'S'), false}, {"A1 0K3", false}, {"A1" "0", false}, {"Ã©", false}};
    for (const auto& [value, ok] : serials) {
        SCOPED_TRACE(value);
        FtdiConfig config;
        const auto why = adapters::ftdi::parse_serial(value, config);
        EXPECT_EQ(!why, ok);
        EXPECT_EQ(config.serial, ok ? value : "");
        if (why) {
            EXPECT_NE(why->find(" is not valid: give the cable's USB serial as ports lists it"), std::string::npos);
        }
    }
    const std::vector<std::pair<std::string, int>> channels = {{"A", 0}, {"B", 1}, {"C", 2}, {"D", 3},
                                                              {"a", -1}, {"E", -1}, {"", -1}, {"AB", -1}, {"1", -1}};
    for (const auto& [value, channel] : channels) {
        SCOPED_TRACE(value);
        FtdiConfig config;
        const auto why = adapters::ftdi::parse_channel(value, config);
        EXPECT_EQ(!why, channel >= 0);
        EXPECT_EQ(config.channel, channel >= 0 ? channel : 0);
        if (why) {
            EXPECT_EQ(why->rfind("VXPROG_FTDI_CHANNEL=" + value + " is not valid: give A, B, C or D", 0), 0u) << *why;
        }
    }
}

#ifdef VXPROG_HAVE_LIBFTDI
TEST(FtdiSettings, TheRow) {
    const platform::Adapter<FtdiConfig>& row = adapters::ftdi::ftdi_adapter();
    EXPECT_STREQ(row.name, "ftdi");
    EXPECT_EQ(row.order, 40);
    ASSERT_EQ(row.settings.size(), 6u);
    const char* names[] = {"VXPROG_PINS", "VXPROG_FTDI", "VXPROG_FTDI_CHANNEL", "VXPROG_FTDI_TIMING",
                           "VXPROG_FTDI_SERIAL", "VXPROG_CLIP_WAIT_US"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_STREQ(row.settings[k].name, names[k]);
        EXPECT_TRUE(row.settings[k].only_for_its_adapters);
    }
    FtdiConfig config = row.defaults();
    EXPECT_EQ(platform::pin_map_text(config.pins),
              adapters::ftdi::default_ftdi_pins_text);
    EXPECT_FALSE(row.settings[0].parse("DI=1,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,LOOP_IN=2", config));
    EXPECT_EQ(platform::pin_map_text(config.pins),
              "DI=1,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,LOOP_IN=2");
    const auto why = row.settings[0].parse("DI=1", config);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind("VXPROG_PINS=DI=1 is not valid: ", 0), 0u);
    EXPECT_FALSE(row.settings[1].parse("d:2/7", config));
    EXPECT_FALSE(row.settings[2].parse("B", config));
    EXPECT_EQ(config.device, "d:2/7");
    EXPECT_EQ(config.channel, 1);
    EXPECT_STREQ(row.settings[3].default_text, "cable");
    EXPECT_FALSE(config.host_timing);
    EXPECT_FALSE(row.settings[3].parse("host", config));
    EXPECT_TRUE(config.host_timing);
    EXPECT_FALSE(row.settings[3].parse("cable", config));
    EXPECT_FALSE(config.host_timing);
    EXPECT_FALSE(row.settings[4].parse("A10K3", config));
    EXPECT_EQ(config.serial, "A10K3");
    for (const char* bad : {"", "Cable", "usb", "host "}) {
        const auto refusal = row.settings[3].parse(bad, config);
        ASSERT_TRUE(refusal) << bad;
        EXPECT_NE(refusal->find("give cable"), std::string::npos) << *refusal;
    }
    // The word clip takes the cable's clip map; the pace, a clip's only.
    EXPECT_FALSE(config.clip_wait_us);
    EXPECT_FALSE(row.settings[0].parse("clip", config));
    EXPECT_TRUE(config.pins.clip);
    EXPECT_EQ(platform::pin_map_text(config.pins), "CS=3,SK=4,DI=2,DO=6");
    EXPECT_FALSE(row.settings[5].parse("40", config));
    EXPECT_EQ(config.clip_wait_us, 40u);
    EXPECT_TRUE(row.settings[5].parse("1", config));
}
#endif

// --- which device ---

const FakeFtdi::Entry bm{{1, 2, 0x0403, 0x6001, "", Chip::bm}, {}, {}, false};
const FakeFtdi::Entry h232{{2, 9, 0x0403, 0x6014, "FT4XQ", Chip::h232}, {}, {}, false};

// ports: every FTDI device on the buses by bus and device as lsusb shows
// them, none opened.
TEST(FtdiSurvey, EachDeviceWithoutOpeningOne) {
    FtdiBench b;
    b.fake.devices.insert(b.fake.devices.begin(), bm);
    b.fake.devices.push_back(h232);
    EXPECT_EQ(adapters::ftdi::survey_ftdi(b.fake),
              (std::vector<std::string>{
                  "FTDI FT232BM, bus 001 device 002, no serial read, 0403:6001, no synchronous bit-bang on eight pins",
                  "FTDI FT232R, bus 001 device 004, serial A10K3, 0403:6001, synchronous bit-bang on eight pins",
                  "FTDI FT232H, bus 002 device 009, serial FT4XQ, 0403:6014, synchronous bit-bang on eight pins"}));
    EXPECT_FALSE(b.fake.is_open());
    EXPECT_TRUE(std::none_of(b.fake.log.begin(), b.fake.log.end(),
                             [](const std::string& l) { return l.rfind("open", 0) == 0; }));

    b.fake.devices.clear();
    EXPECT_EQ(adapters::ftdi::survey_ftdi(b.fake), std::vector<std::string>{"no FTDI device at all on the USB buses"});
    b.fake.list_result = {Failure::permission, "libusb_get_device_list() failed"};
    const std::vector<std::string> refused = adapters::ftdi::survey_ftdi(b.fake);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("the USB buses cannot be listed: libusb_get_device_list() failed; give the operator", 0), 0u)
        << refused[0];
}

TEST(FtdiSelection, NoneOneOrTwoCandidates) {
    {
        SCOPED_TRACE("one, beside an FT232BM");
        FtdiBench b;
        b.fake.devices.insert(b.fake.devices.begin(), bm);
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        EXPECT_TRUE(backend->diagnostics().empty());
        EXPECT_EQ(b.fake.log[1], "open d:1/4 A");
        EXPECT_EQ(backend->device_at(0x378), "FTDI FT232R, bus 001 device 004, serial A10K3");
    }
    {
        SCOPED_TRACE("none: only an FT232BM");
        FtdiBench b;
        b.fake.devices = {bm};
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        ASSERT_EQ(backend->diagnostics().size(), 1u);
        EXPECT_EQ(backend->diagnostics()[0],
                  "no FTDI device with synchronous bit-bang on eight pins (FT232R, FT232H, FT2232H, FT4232H); FTDI "
                  "devices seen: FTDI FT232BM, bus 001 device 002, no serial read, 0403:6001, no synchronous "
                  "bit-bang on eight pins");
        EXPECT_FALSE(b.fake.is_open());
    }
    {
        SCOPED_TRACE("none at all");
        FtdiBench b;
        b.fake.devices.clear();
        auto backend = b.open();
        ASSERT_TRUE(backend);
        EXPECT_TRUE(has(backend->diagnostics().at(0), "no FTDI device at all on the USB buses"));
    }
    {
        SCOPED_TRACE("two");
        FtdiBench b;
        b.fake.devices.push_back(h232);
        EXPECT_FALSE(b.open());
        EXPECT_EQ(b.error,
                  "more than one FTDI device could be the cable; choose one with VXPROG_FTDI (d:BUS/DEV, or "
                  "s:VID:PID:SERIAL) or VXPROG_FTDI_SERIAL; FTDI devices seen: FTDI FT232R, bus 001 device 004, serial A10K3, 0403:6001, "
                  "synchronous bit-bang on eight pins; FTDI FT232H, bus 002 device 009, serial FT4XQ, 0403:6014, "
                  "synchronous bit-bang on eight pins");
        EXPECT_FALSE(b.fake.is_open());
    }
    {
        SCOPED_TRACE("two, one named");
        FtdiBench b;
        b.fake.devices.push_back(h232);
        b.config.device = "s:0x0403:0x6001:A10K3";
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        EXPECT_TRUE(backend->diagnostics().empty());
        EXPECT_EQ(b.fake.log[0], "open s:0x0403:0x6001:A10K3 A");
    }
}

// VXPROG_FTDI_SERIAL picks the device by its serial alone, whatever its
// IDs; it opens the device by bus and device, so that a second device of
// the same IDs is never taken for it.
TEST(FtdiSelection, BySerialAlone) {
    struct Case {
        const char* serial;
        const char* device;   // VXPROG_FTDI besides, or ""
        const char* opened;   // the open's selector, or nullptr
        const char* outcome;  // the device's name, or the start of the line that says why not
        bool refused;         // ends the run, rather than standing as lines that answer nothing
    };
    const FakeFtdi::Entry old_bm{{1, 5, 0x0403, 0x6001, "OLDBM", Chip::bm}, {}, {}, false};
    const FakeFtdi::Entry twin_a{{4, 1, 0x0403, 0x6014, "TWIN", Chip::h232}, {}, {}, false};
    const FakeFtdi::Entry twin_b{{4, 2, 0x0403, 0x6014, "TWIN", Chip::h232}, {}, {}, false};
    const Case cases[] = {
        {"FT4XQ", "", "open d:2/9 A", "FTDI FT232H, bus 002 device 009, serial FT4XQ", false},
        {"A10K3", "", "open d:1/4 A", "FTDI FT232R, bus 001 device 004, serial A10K3", false},
        {"a10k3", "", nullptr, "VXPROG_FTDI_SERIAL=a10k3: no FTDI device has this serial; FTDI devices seen: ", false},
        {"TWIN", "", nullptr, "VXPROG_FTDI_SERIAL=TWIN: more than one FTDI device has this serial; choose one with "
                              "VXPROG_FTDI=d:BUS/DEV", true},
        {"OLDBM", "", "open d:1/5 A", "FTDI FT232BM, bus 001 device 005, serial OLDBM has no synchronous bit-bang", true},
        {"FT4XQ", "d:2/9", nullptr, "VXPROG_FTDI=d:2/9 and VXPROG_FTDI_SERIAL=FT4XQ both choose the cable; give one", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serial) + " " + c.device);
        FtdiBench b;
        for (const FakeFtdi::Entry& e : {h232, old_bm, twin_a, twin_b}) b.fake.devices.push_back(e);
        b.config.serial = c.serial;
        b.config.device = c.device;
        auto backend = b.open();
        const std::vector<std::string> opens = [&] {
            std::vector<std::string> o;
            for (const std::string& l : b.fake.log)
                if (l.rfind("open ", 0) == 0) o.push_back(l);
            return o;
        }();
        EXPECT_EQ(opens, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
        if (c.refused) {
            EXPECT_FALSE(backend);
            EXPECT_EQ(b.error.rfind(c.outcome, 0), 0u) << b.error;
            continue;
        }
        ASSERT_TRUE(backend) << b.error;
        if (c.opened) {
            EXPECT_TRUE(backend->opened());
            EXPECT_EQ(backend->device_at(0x378), c.outcome);
        } else {
            EXPECT_FALSE(backend->opened());
            ASSERT_EQ(backend->diagnostics().size(), 1u);
            EXPECT_EQ(backend->diagnostics()[0].rfind(c.outcome, 0), 0u) << backend->diagnostics()[0];
        }
    }
}

// Once open, the cable is named by the device found (bus and device as
// lsusb shows them, its serial), however VXPROG_FTDI chose it: the name
// that ports, the commands and the trace's header give after the base.
TEST(FtdiSelection, TheDeviceFoundIsNamed) {
    struct Case {
        const char* device;
        int channel;
        const char* name;
    };
    const FakeFtdi::Entry h2232{{3, 1, 0x0403, 0x6010, "", Chip::h2232}, {}, {}, false};
    const FakeFtdi::Entry odd{{3, 7, 0x0403, 0x6014, "Z\x1b[2J\n", Chip::h232}, {}, {}, false};
    for (const Case& c : {Case{"s:0x0403:0x6014:FT4XQ", 0, "FTDI FT232H, bus 002 device 009, serial FT4XQ"},
                          Case{"d:2/9", 0, "FTDI FT232H, bus 002 device 009, serial FT4XQ"},
                          Case{"d:002/009", 0, "FTDI FT232H, bus 002 device 009, serial FT4XQ"},
                          Case{"i:0x0403:0x6001", 0, "FTDI FT232R, bus 001 device 004, serial A10K3"},
                          Case{"i:0x0403:0x6010", 1, "FTDI FT2232H, bus 003 device 001, channel B"},
                          Case{"d:3/7", 0, "FTDI FT232H, bus 003 device 007, serial Z\\x1B[2J\\x0A"}}) {
        SCOPED_TRACE(c.device);
        FtdiBench b;
        b.fake.devices.push_back(h232);
        b.fake.devices.push_back(h2232);
        b.fake.devices.push_back(odd);
        b.config.device = c.device;
        b.config.channel = c.channel;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        EXPECT_TRUE(backend->diagnostics().empty()) << backend->diagnostics().front();
        EXPECT_EQ(backend->device_at(0x378), c.name);
    }
}

// The open's steps are told at the narrative level: the devices seen, the
// one opened and why, the mode and the rate; nothing of them below it.
TEST(FtdiSelection, TheOpenIsToldAtTheNarrativeLevel) {
    struct Case {
        platform::Level level;
        const char* device;
        bool host_timing;
        std::string said;
    };
    const std::string cable = "vxprog: FTDI FT232R, bus 001 device 004, serial A10K3";
    const std::string mode = cable + ": synchronous bit-bang, outputs 0x3D (DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,"
                                     "LOOP_IN=1), every line low, latency timer 1 ms, ";
    const Case cases[] = {
        {platform::Level::result, "", true, ""},
        {platform::Level::result, "s:0x0403:0x6001:A10K3", false, ""},
        {platform::Level::narrative, "", true,
         "vxprog: FTDI devices seen: FTDI FT232R, bus 001 device 004, serial A10K3, 0403:6001, synchronous bit-bang "
         "on eight pins\n" +
             cable + ": opening it, the one FTDI device with synchronous bit-bang on eight pins\n" + mode +
             "rate 62500 (the host times the waits)\n"},
        {platform::Level::detail, "s:0x0403:0x6001:A10K3", false,
         "vxprog: VXPROG_FTDI=s:0x0403:0x6001:A10K3: opening the device it names\n" + mode +
             "rate 125 (to check the cable's clock, which times the waits)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        FtdiBench b;
        b.config.device = c.device;
        b.config.host_timing = c.host_timing;
        const Heard heard(c.level);
        ASSERT_TRUE(b.open()) << b.error;
        EXPECT_EQ(heard.text(), c.said);
    }
}

TEST(FtdiSelection, RefusedWhenTheDeviceIsOpened) {
    struct Case {
        const char* what;
        std::function<void(FtdiBench&)> setup;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a pin beyond the eight", [](FtdiBench& b) { b.set_pins("DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=8,DO=6,LOOP_IN=1"); },
         "VXPROG_PINS=DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=8,DO=6,LOOP_IN=1: SUPPLY=8 is not a bit-bang pin of an FTDI "
         "chip: give 0 to 7"},
        {"a line name", [](FtdiBench& b) { b.set_pins("DI=TXD,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,LOOP_IN=1"); },
         "DI=TXD is not a bit-bang pin of an FTDI chip"},
        {"a clip's pin beyond the eight", [](FtdiBench& b) { b.set_pins("CS=3,SK=4,DI=2,DO=9"); },
         "VXPROG_PINS=CS=3,SK=4,DI=2,DO=9: DO=9 is not a bit-bang pin of an FTDI chip"},
        {"a clip's pace with the ID writer's wiring",
         [](FtdiBench& b) { ASSERT_FALSE(adapters::ftdi::ftdi_adapter().settings[5].parse("5", b.config)); },
         "VXPROG_CLIP_WAIT_US paces a clip on the chip, and VXPROG_PINS=DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,"
         "LOOP_IN=1 is the ID writer's wiring"},
        {"an FT232BM by name",
         [](FtdiBench& b) {
             b.fake.devices = {bm};
             b.config.device = "d:1/2";
         },
         "FTDI FT232BM, bus 001 device 002 (VXPROG_FTDI=d:1/2) has no synchronous bit-bang on eight pins"},
        {"an FT230X, four bit-bang pins",
         [](FtdiBench& b) {
             b.fake.devices = {{{1, 6, 0x0403, 0x6015, "DK0AB", Chip::x230}, {}, {}, true}};
             b.config.device = "i:0x0403:0x6015";
         },
         "FTDI FT230X, bus 001 device 006, serial DK0AB (VXPROG_FTDI=i:0x0403:0x6015) has no synchronous bit-bang "
         "on eight pins"},
        {"a channel the FT232R lacks", [](FtdiBench& b) { b.config.channel = 1; },
         "VXPROG_FTDI_CHANNEL=B: FTDI FT232R, bus 001 device 004, serial A10K3 has channel A only"},
        {"a channel the named FT2232H lacks",
         [](FtdiBench& b) {
             b.fake.devices = {{{1, 5, 0x0403, 0x6010, "", Chip::h2232}, {}, {}, true}};
             b.config.device = "i:0x0403:0x6010";
             b.config.channel = 2;
         },
         "VXPROG_FTDI_CHANNEL=C: FTDI FT2232H, bus 001 device 005 has channels A to B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtdiBench b;
        c.setup(b);
        EXPECT_FALSE(b.open());
        EXPECT_TRUE(has(b.error, c.error)) << b.error;
        EXPECT_FALSE(b.fake.in_bitbang());
        EXPECT_TRUE(b.fake.misuse.empty()) << b.fake.misuse.front();
    }
}

// --- the set-up and the run ---

TEST(FtdiRun, SynchronousBitBangWithEveryLineLowFirst) {
    FtdiBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    // Outputs DI 2, LOOP_OUT 0, CS 3, SK 4, SUPPLY 5: mask 0x3d.
    EXPECT_EQ(b.fake.log, (std::vector<std::string>{"list", "open d:1/4 A", "latency 1", "bitmode 0x3d 0x04", "write 1",
                                                     "baudrate 62500"}));
    EXPECT_EQ(b.fake.bitbang_rate(), adapters::ftdi::bitbang_rate);
    ASSERT_EQ(b.writer.changes().size(), 1u);
    EXPECT_EQ(b.writer.changes()[0].lines, 0);
    const CableRunResult out = run_program(*backend, b.clock, {keys::esc});
    EXPECT_TRUE(out.main_screen_shown());
    b.fake.settle();
    std::vector<int> lines;
    for (const CableWriter::Change& c : b.writer.changes()) lines.push_back(c.lines);
    EXPECT_EQ(lines, (std::vector<int>{0x00, 0x05, 0x07, 0x03, 0x02, 0x32, 0x02}));
    // Writes that change no line are not sent: one byte a change.
    EXPECT_EQ(std::count(b.fake.log.begin(), b.fake.log.end(), "write 1"), 7);
    backend.reset();
    // Answers drained, bit-bang left, closed: the serial driver comes back.
    EXPECT_EQ(std::vector<std::string>(b.fake.log.end() - 2, b.fake.log.end()),
              (std::vector<std::string>{"bitmode 0x00 0x00", "close"}));
    EXPECT_FALSE(b.fake.is_open());
    EXPECT_TRUE(b.fake.misuse.empty()) << b.fake.misuse.front();
}

TEST(FtdiRun, TheProbeFailsWithTheLoopOpen) {
    FtdiBench b;
    b.writer.loop_open = true;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const CableRunResult out = run_program(*backend, b.clock, {keys::esc});
    EXPECT_TRUE(out.warning_shown());
    backend.reset();
    EXPECT_FALSE(b.fake.is_open());
}

TEST(FtdiRun, SupplyIsHighOnlyWhileBothBitsAre) {
    FtdiBench b;
    b.set_pins("DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY6=5,SUPPLY7=7,DO=6,LOOP_IN=1");
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    run_program(*backend, b.clock, {keys::esc});
    b.fake.settle();
    std::vector<int> supply;
    for (const CableWriter::Change& c : b.writer.changes()) supply.push_back(c.lines & 0x30);
    EXPECT_EQ(supply, (std::vector<int>{0, 0x10, 0x10, 0x10, 0x10, 0x30, 0x20, 0}));
}

// One READ of one word on the pins, in order, and its waits kept at the
// pins: the word comes back only if each sample is taken after its wait.
TEST(FtdiRun, OneWordReadOnThePins) {
    FtdiBench b;
    b.pager.chip->set_word(5, 0x1234);
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    WaitLog log(*backend);
    std::size_t from = 0, events = 0, samples = 0;
    std::uint32_t slot = 0;
    run_program(log, b.clock, {keys::esc}, [&](int wait) {
        if (wait) return;
        b.fake.settle();
        from = b.writer.changes().size();
        events = log.events.size();
        samples = b.fake.samples_us.size();
        vx::word_read(5, slot);
    });
    EXPECT_EQ(slot, 0x1234u);
    const std::vector<std::uint8_t> expected = word_read_lines(0x32, 5);
    std::vector<std::uint8_t> seen;
    for (std::size_t k = from; k < from + expected.size(); ++k) seen.push_back(b.writer.changes()[k].lines);
    EXPECT_EQ(seen, expected);
    backend.reset();
    // The waits of the whole run, the word read among them.
    const WaitReport r = check_waits(log.events, b.config.pins, b.writer.changes(), b.fake.samples_us);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_EQ(r.samples, 3u + 17u);  // the probe's three, the word's dummy bit and sixteen
    EXPECT_GT(events, 0u);
    EXPECT_EQ(b.fake.samples_us.size() - samples, 17u);
    EXPECT_TRUE(b.pager.chip->faults().empty());
}

TEST(FtdiRun, AWriteThenAReadOfThePager) {
    struct Case {
        const char* what;
        unsigned transfer_us;
        Chip chip;
    };
    for (const Case& c : {Case{"FT232R, full speed", 1000, Chip::r}, Case{"FT232H, high speed", 125, Chip::h232}}) {
        SCOPED_TRACE(c.what);
        FtdiBench b;
        b.fake.transfer_us = c.transfer_us;
        b.fake.devices[0].device.chip = c.chip;
        b.fake.answer_room = c.chip == Chip::r ? 256 : 1024;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        WaitLog log(*backend);
        const CableRunResult out = run_program(log, b.clock, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
        expect_written_and_read(out, b.pager);
        backend.reset();
        const WaitReport r = check_waits(log.events, b.config.pins, b.writer.changes(), b.fake.samples_us);
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_TRUE(b.fake.misuse.empty()) << b.fake.misuse.front();
    }
}

TEST(FtdiRun, TheTraceIsTheSimulatorsButForTheTimes) {
    FtdiBench b;
    expect_the_simulators_trace(b);
}

// The cable goes back to its serial driver on every way out.
TEST(FtdiRun, TheCableIsGivenBack) {
    for (const WayOut& c : ways_out()) {
        SCOPED_TRACE(c.what);
        FtdiBench b;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        if (c.run) {
            EXPECT_EQ(run_program(*backend, b.clock, c.keys).status, 0);
        }
        backend.reset();
        EXPECT_FALSE(b.fake.in_bitbang());
        EXPECT_FALSE(b.fake.is_open());
        EXPECT_EQ(b.fake.log.back(), "close");
        EXPECT_TRUE(b.fake.misuse.empty()) << b.fake.misuse.front();
    }
}

// --- what the operator is told ---

TEST(FtdiDiagnostics, ACableThatCannotBeHad) {
    struct Case {
        const char* what;
        std::function<void(FtdiBench&)> fault;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"permission denied",
         [](FtdiBench& b) { b.fake.devices[0].open_failure = Failure::permission, b.fake.devices[0].open_text = "libusb_open() failed"; },
         {"FTDI FT232R, bus 001 device 004, serial A10K3: cannot open the device: libusb_open() failed", "plugdev"}},
        {"busy",
         [](FtdiBench& b) {
             b.fake.devices[0].open_failure = Failure::busy;
             b.fake.devices[0].open_text = "unable to claim usb device. Make sure the default FTDI driver is not in use";
         },
         {"FTDI FT232R, bus 001 device 004, serial A10K3: cannot open the device: unable to claim usb device",
          "another program holds the interface"}},
        {"the buses cannot be listed",
         [](FtdiBench& b) { b.fake.list_result = {Failure::other, "libusb_get_device_list() failed"}; },
         {"cannot list the USB devices: libusb_get_device_list() failed", "dmesg"}},
        {"bit-bang refused",
         [](FtdiBench& b) {
             b.fake.refuse = "bitmode";
             b.fake.refuse_text = "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?";
         },
         {"FTDI FT232R, bus 001 device 004, serial A10K3: choosing synchronous bit-bang (ftdi_set_bitmode) failed: "
          "unable to configure bitbang mode"}},
        {"the latency timer refused",
         [](FtdiBench& b) {
             b.fake.refuse = "latency";
             b.fake.refuse_text = "unable to set latency timer";
         },
         {"setting the latency timer (ftdi_set_latency_timer) failed: unable to set latency timer"}},
        {"a named device that is not there",
         [](FtdiBench& b) { b.config.device = "s:0x0403:0x6001:NOPE"; },
         {"VXPROG_FTDI=s:0x0403:0x6001:NOPE: cannot open the device: device not found",
          "FTDI devices seen: FTDI FT232R, bus 001 device 004, serial A10K3, 0403:6001, synchronous bit-bang on eight "
          "pins"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtdiBench b;
        c.fault(b);
        expect_the_warning_and_one_line(b, c.pieces);
    }
}

// A chip that takes the bytes but never sends their answers back is not in
// synchronous bit-bang mode: found at the first drain, told, and from then
// on the port answers as unplugged.
TEST(FtdiDiagnostics, AnswersThatNeverCome) {
    FtdiBench b;
    b.pager.chip->set_word(19, 0xAAAA);
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    b.fake.mute = true;
    const CableRunResult out = run_program(*backend, b.clock, {keys::f4, keys::enter, keys::esc});
    EXPECT_EQ(out.status, 0);
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_TRUE(has(out.diagnostics[0], "FTDI FT232R, bus 001 device 004, serial A10K3: ")) << out.diagnostics[0];
    EXPECT_TRUE(has(out.diagnostics[0], "answers of the chip in synchronous bit-bang mode never came"))
        << out.diagnostics[0];
    EXPECT_FALSE(out.shown("   Read OK"));
    backend.reset();
    EXPECT_EQ(b.fake.log.back(), "close");
    EXPECT_FALSE(b.fake.in_bitbang());
}

// The cable is pulled in the middle of a write: the port answers as
// unplugged from then on, the write reports its error, and one line says
// what happened.
TEST(FtdiDiagnostics, TheCableGoesAwayDuringAWrite) {
    FtdiBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    b.fake.gone_at_write = 1500;  // about word 25
    const CableRunResult out = run_program(*backend, b.clock, {keys::f1, keys::enter, keys::esc});
    EXPECT_TRUE(out.shown("    Write Error! Press any key to continus"));
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_EQ(out.diagnostics[0],
              "FTDI FT232R, bus 001 device 004, serial A10K3: writing the lines (ftdi_write_data) failed during the "
              "run: write failed; the cable has gone (unplugged?), and the ID writer was taken as unplugged from then "
              "on");
    EXPECT_GT(b.pager.chip->completed_writes(), 10u);
    EXPECT_LT(b.pager.chip->completed_writes(), 60u);
    backend.reset();
    EXPECT_EQ(b.fake.log.back(), "close");
}

}  // namespace
}  // namespace vx::test
