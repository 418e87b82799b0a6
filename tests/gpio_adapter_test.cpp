// The ID writer on a GPIO header: the row's settings, the choice of the
// chip, the line request, the lines as the ID writer sees them through a
// whole run, and what the operator is told when the chip cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <linux/gpio.h>

#include "adapters/gpio/gpio_open.h"
#include "platform/sys/sys.h"
#include "tests/cable_run.h"
#include "tests/cable_trace.h"
#include "tests/cable_writer.h"
#include "tests/hw_fake_sys.h"
#include "tests/voice_heard.h"
#include "tests/wait_check.h"

namespace vx::test {
namespace {

using adapters::gpio::GpioConfig;
using platform::error_text;
using platform::FakeSys;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The line names of a Raspberry Pi's pin controller: the 40-pin header's
// GPIO0 to GPIO27 under the names its device tree gives them.
std::vector<std::string> pi_lines() {
    std::vector<std::string> names = {"ID_SDA", "ID_SCL", "SDA1", "SCL1", "GPIO_GCLK", "GPIO5", "GPIO6", "SPI_CE1_N",
                                      "SPI_CE0_N", "SPI_MISO", "SPI_MOSI", "SPI_SCLK"};
    for (int k = 12; k < 28; ++k) names.push_back(k == 14 ? "TXD1" : k == 15 ? "RXD1" : "GPIO" + std::to_string(k));
    names.resize(58);
    return names;
}

struct GpioBench {
    explicit GpioBench(unsigned cost_us = 3) {
        sys.clock = &clock;
        chip = &add_chip("/dev/gpiochip0", "pinctrl-bcm2711", pi_lines());
        chip->cost_us = cost_us;
        chip->writer = &writer;
        config.pins = adapters::gpio::default_gpio_pins();
        rewire();
    }
    FakeSys::GpioChip& add_chip(const std::string& path, const std::string& label, std::vector<std::string> lines) {
        tree.file(path, "");
        return sys.add_gpio_chip(path, label, std::move(lines));
    }
    // The ID writer wired to the lines that the map names on the first chip.
    void rewire() {
        std::map<std::string, int> offsets;
        for (const platform::PinAssignment& p : config.pins.pins) {
            int offset = p.number;
            for (std::size_t k = 0; offset < 0 && k < chip->lines.size(); ++k)
                if (chip->lines[k] == p.pin) offset = static_cast<int>(k);
            offsets[p.line] = offset;
        }
        writer.wire(config.pins, offsets);
    }
    std::unique_ptr<platform::PortBackend> open() {
        error.clear();
        return adapters::gpio::open_gpio(config, sys, clock, error);
    }
    void set_pins(const std::string& text) {
        ASSERT_FALSE(platform::parse_pin_map(text, config.pins));
        rewire();
    }

    FakeTree tree;
    platform::VirtualClock clock;
    FakeSys sys{tree.root()};
    ImagePager pager{clock};
    CableWriter writer{clock, pager.chip.get()};
    FakeSys::GpioChip* chip;
    GpioConfig config;
    std::string error;
};

// --- the row's settings ---

TEST(GpioSettings, TheRowAndItsVariables) {
    const platform::Adapter<GpioConfig>& row = adapters::gpio::gpio_adapter();
    EXPECT_STREQ(row.name, "gpio");
    EXPECT_EQ(row.order, 50);
    ASSERT_EQ(row.settings.size(), 3u);
    EXPECT_STREQ(row.settings[0].name, "VXPROG_PINS");
    EXPECT_TRUE(row.settings[0].only_for_its_adapters);
    EXPECT_STREQ(row.settings[1].name, "VXPROG_CLIP_WAIT_US");
    EXPECT_TRUE(row.settings[1].only_for_its_adapters);
    EXPECT_STREQ(row.settings[2].name, "VXPROG_GPIOCHIP");

    const GpioConfig gpio = row.defaults();
    EXPECT_EQ(platform::pin_map_text(gpio.pins), adapters::gpio::default_gpio_pins_text);
    EXPECT_FALSE(gpio.pins.clip);
    EXPECT_TRUE(gpio.chip.empty());
    EXPECT_FALSE(gpio.clip_wait_us);
}

// VXPROG_PINS=clip is the default clip map: the ID writer's lines for CS,
// SK, DI and DO, and nothing else; the pace is whole microseconds from the
// chip's minimum to the ID writer's 1 ms.
TEST(GpioSettings, TheClipMapAndItsPace) {
    const platform::Adapter<GpioConfig>& row = adapters::gpio::gpio_adapter();
    GpioConfig config = row.defaults();
    ASSERT_FALSE(row.settings[0].parse("clip", config));
    EXPECT_TRUE(config.pins.clip);
    EXPECT_EQ(platform::pin_map_text(config.pins), "CS=GPIO22,SK=GPIO23,DI=GPIO17,DO=GPIO25");
    const std::vector<platform::PinAssignment> writer = adapters::gpio::default_gpio_pins().pins;
    for (const platform::PinAssignment& p : config.pins.pins) {
        const auto same = std::find_if(writer.begin(), writer.end(),
                                       [&](const platform::PinAssignment& q) { return q.line == p.line; });
        ASSERT_NE(same, writer.end());
        EXPECT_EQ(same->pin, p.pin) << p.line;
    }
    struct Case {
        std::string value;
        std::optional<unsigned> us;  // unset: refused
    };
    const std::vector<Case> cases = {
        {"2", 2u}, {"3", 3u}, {"1000", 1000u}, {"1", {}}, {"0", {}}, {"1001", {}}, {"-2", {}}, {"2us", {}}, {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GpioConfig paced = row.defaults();
        const auto why = row.settings[1].parse(c.value, paced);
        EXPECT_EQ(paced.clip_wait_us, c.us);
        if (!c.us) {
            ASSERT_TRUE(why);
            EXPECT_EQ(why->rfind("VXPROG_CLIP_WAIT_US=", 0), 0u) << *why;
        }
    }
}

TEST(GpioSettings, ChipForms) {
    const platform::Adapter<GpioConfig>& row = adapters::gpio::gpio_adapter();
    struct Case {
        std::string value;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"/dev/gpiochip0", true},
        {"pinctrl-bcm2711", true},  // a label
        {"mcp23017", true},
        {"", false},
        {std::string(300, 'x'), false},
        {"two\tparts", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        GpioConfig config = row.defaults();
        const auto why = row.settings[2].parse(c.value, config);
        EXPECT_EQ(!why, c.ok);
        if (c.ok) {
            EXPECT_EQ(config.chip, c.value);
        }
        if (why) {
            EXPECT_EQ(why->rfind("VXPROG_GPIOCHIP=", 0), 0u) << *why;
        }
    }
    GpioConfig config = row.defaults();
    const auto why = row.settings[0].parse("DI=GPIO17", config);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind("VXPROG_PINS=DI=GPIO17 is not valid: ", 0), 0u) << *why;
}

// --- which chip ---

TEST(GpioSelection, TheOneChipWithEveryLineName) {
    GpioBench b;
    b.add_chip("/dev/gpiochip1", "raspberrypi-exp-gpio", {"BT_ON", "WL_ON", "PWR_LED_OFF", "GLOBAL_RESET"});
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    EXPECT_TRUE(backend->diagnostics().empty());
    EXPECT_EQ(b.chip->requested.size(), 7u);
    EXPECT_EQ(b.sys.gpio_chip("/dev/gpiochip1")->requested.size(), 0u);
}

// The open's steps are told at the narrative level: the chips seen, the
// one chosen and why, the lines requested with their offsets and levels;
// nothing of them below it.
TEST(GpioSelection, TheOpenIsToldAtTheNarrativeLevel) {
    struct Case {
        platform::Level level;
        const char* chip;
        const char* pins;
        std::string said;
    };
    const std::string names = "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO25,LOOP_IN=GPIO5";
    const std::string chip = "vxprog: /dev/gpiochip0 [pinctrl-bcm2711]";
    const Case cases[] = {
        {platform::Level::result, "", names.c_str(), ""},
        {platform::Level::result, "/dev/gpiochip0", "DI=3,LOOP_OUT=4,CS=5,SK=6,SUPPLY=7,DO=8,LOOP_IN=9", ""},
        {platform::Level::narrative, "", names.c_str(),
         "vxprog: GPIO chips seen: /dev/gpiochip0 [pinctrl-bcm2711], /dev/gpiochip1 [raspberrypi-exp-gpio]\n" + chip +
             ": chosen, the one GPIO chip that carries every line of VXPROG_PINS=" + names + "\n" + chip +
             ": lines requested: DI=GPIO17 (line 17, output low), LOOP_OUT=GPIO27 (line 27, output low), CS=GPIO22 "
             "(line 22, output low), SK=GPIO23 (line 23, output low), SUPPLY=GPIO24 (line 24, output low), DO=GPIO25 "
             "(line 25, input, pull-up), LOOP_IN=GPIO5 (line 5, input, pull-up)\n"},
        {platform::Level::detail, "/dev/gpiochip0", "DI=3,LOOP_OUT=4,CS=5,SK=6,SUPPLY=7,DO=8,LOOP_IN=9",
         chip + ": the GPIO chip VXPROG_GPIOCHIP names\n" + chip +
             ": lines requested: DI=3 (line 3, output low), LOOP_OUT=4 (line 4, output low), CS=5 (line 5, output "
             "low), SK=6 (line 6, output low), SUPPLY=7 (line 7, output low), DO=8 (line 8, input, pull-up), "
             "LOOP_IN=9 (line 9, input, pull-up)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        GpioBench b;
        b.add_chip("/dev/gpiochip1", "raspberrypi-exp-gpio", {"BT_ON", "WL_ON", "PWR_LED_OFF", "GLOBAL_RESET"});
        b.config.chip = c.chip;
        b.set_pins(c.pins);
        const Heard heard(c.level);
        ASSERT_TRUE(b.open()) << b.error;
        EXPECT_EQ(heard.text(), c.said);
    }
}

// ports: each chip as it is, none of its lines requested, every descriptor
// closed again.
TEST(GpioSurvey, EachChipWithoutALineRequested) {
    GpioBench b;
    b.add_chip("/dev/gpiochip1", "pcf8574", {"P0", "P1", "P2", "P3", "GPIO17", "P5", "P6", "P7"});
    b.add_chip("/dev/gpiochip2", "gpio-mockup", {"A"}).open_error = EACCES;
    b.add_chip("/dev/gpiochip3", "pcf8575", {});
    b.config.chip = "pcf8574";
    const std::vector<std::string> lines = adapters::gpio::survey_gpio(b.config, b.sys);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "/dev/gpiochip0 [pinctrl-bcm2711], 58 lines, carries every line name of VXPROG_PINS, can be opened");
    EXPECT_EQ(lines[1], "/dev/gpiochip1 [pcf8574], 8 lines, lacks LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,"
                        "DO=GPIO25,LOOP_IN=GPIO5 of VXPROG_PINS, named by VXPROG_GPIOCHIP, can be opened");
    EXPECT_TRUE(has(lines[2], "/dev/gpiochip2: cannot be opened: " + error_text(EACCES) + "; ")) << lines[2];
    EXPECT_TRUE(has(lines[2], "udev rule")) << lines[2];
    EXPECT_TRUE(has(lines[3], "/dev/gpiochip3 [pcf8575], 0 lines, lacks DI=GPIO17,")) << lines[3];
    for (const char* path : {"/dev/gpiochip0", "/dev/gpiochip1", "/dev/gpiochip2"})
        EXPECT_TRUE(b.sys.gpio_chip(path)->requested.empty()) << path;
    EXPECT_EQ(b.sys.open_count(), 0u);

    FakeTree none;
    FakeSys bare{none.root()};
    EXPECT_EQ(adapters::gpio::survey_gpio(b.config, bare), std::vector<std::string>{"no GPIO chip at all under /dev"});
}

TEST(GpioSelection, NoneOrTwoChipsFit) {
    {
        SCOPED_TRACE("none");
        GpioBench b;
        b.chip->lines = {"A", "B", "C"};
        b.add_chip("/dev/gpiochip4", "mcp23017", std::vector<std::string>(16));
        // Chips that were all looked at and none has the names: the map is
        // refused, naming the names that no chip has.
        EXPECT_FALSE(b.open());
        EXPECT_TRUE(has(b.error, "VXPROG_PINS=DI=GPIO17,")) << b.error;
        EXPECT_TRUE(has(b.error, "no GPIO chip carries every line")) << b.error;
        EXPECT_TRUE(has(b.error, "(GPIO17, GPIO27, GPIO22, GPIO23, GPIO24, GPIO25, GPIO5 is on none of them)"))
            << b.error;
        EXPECT_TRUE(has(b.error, "GPIO chips seen: /dev/gpiochip0 [pinctrl-bcm2711], /dev/gpiochip4 [mcp23017]"))
            << b.error;
        EXPECT_EQ(b.sys.open_count(), 0u);
    }
    {
        SCOPED_TRACE("two");
        GpioBench b;
        b.add_chip("/dev/gpiochip1", "pinctrl-other", pi_lines());
        EXPECT_FALSE(b.open());
        EXPECT_TRUE(has(b.error, "more than one GPIO chip carries every line of VXPROG_PINS")) << b.error;
        EXPECT_TRUE(has(b.error, "/dev/gpiochip0 [pinctrl-bcm2711], /dev/gpiochip1 [pinctrl-other]")) << b.error;
        EXPECT_EQ(b.sys.open_count(), 0u);
    }
    {
        SCOPED_TRACE("no chip at all");
        FakeTree tree;
        FakeSys sys{tree.root()};
        platform::VirtualClock clock;
        GpioConfig config;
        config.pins = adapters::gpio::default_gpio_pins();
        std::string error;
        auto backend = adapters::gpio::open_gpio(config, sys, clock, error);
        ASSERT_TRUE(backend);
        ASSERT_EQ(backend->diagnostics().size(), 1u);
        EXPECT_TRUE(has(backend->diagnostics()[0], "no GPIO chip at all under /dev")) << backend->diagnostics()[0];
    }
}

TEST(GpioSelection, OffsetsNeedTheChip) {
    GpioBench b;
    b.set_pins("DI=17,LOOP_OUT=27,CS=22,SK=23,SUPPLY=24,DO=25,LOOP_IN=5");
    EXPECT_FALSE(b.open());
    EXPECT_TRUE(has(b.error, "gives line offsets, which mean nothing without the chip")) << b.error;
    EXPECT_TRUE(has(b.error, "GPIO chips seen: /dev/gpiochip0 [pinctrl-bcm2711]")) << b.error;
    EXPECT_EQ(b.chip->requested.size(), 0u);

    struct Case {
        const char* what;
        std::string chip;
    };
    for (const Case& c : {Case{"by path", "/dev/gpiochip0"}, Case{"by label", "pinctrl-bcm2711"}}) {
        SCOPED_TRACE(c.what);
        b.config.chip = c.chip;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        EXPECT_EQ(b.chip->requested, (std::vector<unsigned>{17, 27, 22, 23, 24, 25, 5}));
        backend.reset();
        EXPECT_TRUE(b.chip->requested.empty());
    }
}

TEST(GpioSelection, APinTheChipDoesNotHave) {
    struct Case {
        const char* what;
        std::string pins;
        std::string chip;
        std::string piece;
    };
    const std::vector<Case> cases = {
        {"an offset beyond the lines", "DI=17,LOOP_OUT=27,CS=22,SK=23,SUPPLY=24,DO=58,LOOP_IN=5", "/dev/gpiochip0",
         "DO=58 is not a line of /dev/gpiochip0 [pinctrl-bcm2711] (58 lines, offsets 0 to 57)"},
        {"an unknown name on a named chip", "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO99,LOOP_IN=GPIO5",
         "pinctrl-bcm2711", "DO=GPIO99 is not a line of /dev/gpiochip0 [pinctrl-bcm2711] (58 lines, none of that name)"},
        {"an unknown name without a chip", "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO99,LOOP_IN=GPIO5",
         "", "no GPIO chip carries every line (GPIO99 is on none of them)"},
        {"a name and an offset for one line", "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO25,LOOP_IN=17",
         "/dev/gpiochip0", "DI=GPIO17 and LOOP_IN=17 are the same line 17 of /dev/gpiochip0 [pinctrl-bcm2711]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpioBench b;
        b.set_pins(c.pins);
        b.config.chip = c.chip;
        EXPECT_FALSE(b.open());
        EXPECT_EQ(b.error.rfind("VXPROG_PINS=", 0), 0u) << b.error;
        EXPECT_TRUE(has(b.error, c.piece)) << b.error;
        EXPECT_EQ(b.sys.open_count(), 0u);
    }
}

// --- the request and the run ---

TEST(GpioRun, TheRequestCarriesStartValuesBiasAndConsumer) {
    GpioBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const gpio_v2_line_request& r = b.chip->request;
    EXPECT_STREQ(r.consumer, "vxprog");
    EXPECT_EQ(r.num_lines, 7u);
    EXPECT_EQ(r.config.flags, GPIO_V2_LINE_FLAG_OUTPUT);
    ASSERT_EQ(r.config.num_attrs, 2u);
    // The default map: DI, LOOP_OUT, CS, SK, SUPPLY outputs, then DO and LOOP_IN.
    EXPECT_EQ(r.config.attrs[0].attr.id, GPIO_V2_LINE_ATTR_ID_FLAGS);
    EXPECT_EQ(r.config.attrs[0].attr.flags, GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP);
    EXPECT_EQ(r.config.attrs[0].mask, 0x60u);
    EXPECT_EQ(r.config.attrs[1].attr.id, GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES);
    EXPECT_EQ(r.config.attrs[1].attr.values, 0u);
    EXPECT_EQ(r.config.attrs[1].mask, 0x1Fu);
    // Every line low from the request on: the first and only level so far.
    ASSERT_EQ(b.writer.changes().size(), 1u);
    EXPECT_EQ(b.writer.changes()[0].lines, 0);
}

TEST(GpioRun, ProbeStartUpAndExitOnTheLines) {
    GpioBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const CableRunResult out = run_program(*backend, b.clock, {keys::esc});
    EXPECT_TRUE(out.main_screen_shown());
    EXPECT_EQ(out.status, 0);
    std::vector<int> lines;
    for (const CableWriter::Change& c : b.writer.changes()) lines.push_back(c.lines);
    // All low; the probe pattern 0x55 (DI, CS) with LOOP_OUT low, then high;
    // CS and DI down; the supply up only with both bits (0x72); at the exit
    // down with the first of them (0x62).
    EXPECT_EQ(lines, (std::vector<int>{0x00, 0x05, 0x07, 0x03, 0x02, 0x32, 0x02}));
    // Writes that change no line make no request: one SET_VALUES a change.
    EXPECT_EQ(std::count_if(b.sys.log.begin(), b.sys.log.end(),
                            [](const std::string& l) { return l.rfind("SET_VALUES", 0) == 0; }),
              6);
    EXPECT_TRUE(out.diagnostics.empty());
    // Untouched until the probe: the zeroing writes change no line.
    EXPECT_EQ(b.sys.log[0], "open /dev/gpiochip0 = 3");
    backend.reset();
    EXPECT_TRUE(b.chip->requested.empty());
    EXPECT_EQ(b.sys.open_count(), 0u);
    EXPECT_TRUE(b.sys.misuse.empty()) << b.sys.misuse.front();
}

TEST(GpioRun, SupplyIsHighOnlyWhileBothBitsAre) {
    struct Case {
        const char* what;
        std::string pins;
        std::vector<int> supply;  // the supply bits of every state the lines went through
    };
    const std::vector<Case> cases = {
        {"one supply pin", adapters::gpio::default_gpio_pins_text, {0, 0, 0, 0, 0, 0x30, 0}},
        // Bit 4 is high from the probe pattern on, bit 5 only from the start-up.
        {"two supply pins", "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY6=GPIO24,SUPPLY7=GPIO26,DO=GPIO25,LOOP_IN=GPIO5",
         {0, 0x10, 0x10, 0x10, 0x10, 0x30, 0x20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpioBench b;
        b.set_pins(c.pins);
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        run_program(*backend, b.clock, {keys::esc});
        std::vector<int> supply;
        for (const CableWriter::Change& ch : b.writer.changes()) supply.push_back(ch.lines & 0x30);
        EXPECT_EQ(supply, c.supply);
    }
}

TEST(GpioRun, TheProbeFailsWithTheLoopOpen) {
    GpioBench b;
    b.writer.loop_open = true;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    const CableRunResult out = run_program(*backend, b.clock, {keys::esc});
    EXPECT_TRUE(out.warning_shown());
    EXPECT_EQ(out.status, 0);
    backend.reset();
    EXPECT_TRUE(b.chip->requested.empty());
}

TEST(GpioRun, OneWordReadOnTheLines) {
    GpioBench b;
    b.pager.chip->set_word(5, 0x1234);
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    std::size_t from = 0;
    std::uint32_t slot = 0;
    std::uint64_t t0 = 0, t1 = 0;
    run_program(*backend, b.clock, {keys::esc}, [&](int wait) {
        if (wait) return;
        from = b.writer.changes().size();
        t0 = b.clock.now_us();
        vx::word_read(5, slot);
        t1 = b.clock.now_us();
    });
    EXPECT_EQ(slot, 0x1234u);
    std::vector<std::uint8_t> seen;
    for (std::size_t k = from; k < from + word_read_lines(0x32, 5).size(); ++k) seen.push_back(b.writer.changes()[k].lines);
    EXPECT_EQ(seen, word_read_lines(0x32, 5));
    // 53 ms of waits; every ioctl adds 3 us and every port access 1 us.
    EXPECT_GE(t1 - t0, 53000u);
    EXPECT_LT(t1 - t0, 53000u + 62 * 3 + 16 * 3 + 200);
    EXPECT_TRUE(b.pager.chip->faults().empty());
}

TEST(GpioRun, AWriteThenAReadOfThePager) {
    GpioBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    WaitLog log(*backend);
    const CableRunResult out = run_program(log, b.clock, {keys::f1, keys::enter, keys::f4, keys::enter, keys::esc});
    const WaitReport r = check_waits(log.events, b.config.pins, b.writer.changes(), b.chip->samples_us);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    EXPECT_GT(r.samples, 1008u);
    expect_written_and_read(out, b.pager);
    EXPECT_TRUE(b.sys.misuse.empty()) << b.sys.misuse.front();
}

TEST(GpioRun, TheTraceIsTheSimulatorsButForTheTimes) {
    GpioBench b(150);
    expect_the_simulators_trace(b);
}

// The lines go back to the kernel on every way out.
TEST(GpioRun, TheLinesAreGivenBack) {
    for (const WayOut& c : ways_out()) {
        SCOPED_TRACE(c.what);
        GpioBench b;
        auto backend = b.open();
        ASSERT_TRUE(backend) << b.error;
        EXPECT_EQ(b.chip->requested.size(), 7u);
        if (c.run) {
            EXPECT_EQ(run_program(*backend, b.clock, c.keys).status, 0);
        }
        backend.reset();
        EXPECT_TRUE(b.chip->requested.empty());
        EXPECT_EQ(b.sys.open_count(), 0u);
        EXPECT_EQ(b.sys.log.back(), "close " + std::to_string(b.chip->request.fd));
    }
}

// --- what the operator is told ---

TEST(GpioDiagnostics, AChipThatCannotBeHad) {
    struct Case {
        const char* what;
        std::function<void(GpioBench&)> fault;
        std::vector<std::string> pieces;
    };
    const std::vector<Case> cases = {
        {"a path that is not there",
         [](GpioBench& b) { b.config.chip = "/dev/gpiochip9"; },
         {"VXPROG_GPIOCHIP=/dev/gpiochip9: cannot use the GPIO chip: " + error_text(ENOENT),
          "GPIO chips seen: /dev/gpiochip0 [pinctrl-bcm2711]"}},
        {"a label that no chip has",
         [](GpioBench& b) { b.config.chip = "mcp23017"; },
         {"no GPIO chip has the label VXPROG_GPIOCHIP=mcp23017", "GPIO chips seen: /dev/gpiochip0 [pinctrl-bcm2711]"}},
        {"permission denied",
         [](GpioBench& b) { b.chip->open_error = EACCES; },
         {"/dev/gpiochip0 (" + error_text(EACCES) + ")", "udev rule", "Debian has no gpio group"}},
        {"permission denied on the named chip",
         [](GpioBench& b) {
             b.chip->open_error = EACCES;
             b.config.chip = "/dev/gpiochip0";
         },
         {"VXPROG_GPIOCHIP=/dev/gpiochip0: cannot use the GPIO chip: " + error_text(EACCES), "udev rule"}},
        {"a line another program holds",
         [](GpioBench& b) { b.chip->held[22] = "spi-gpio"; },
         {"/dev/gpiochip0 [pinctrl-bcm2711]: cannot have the lines (GPIO_V2_GET_LINE_IOCTL): " + error_text(EBUSY),
          "CS (line 22) is held by \"spi-gpio\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpioBench b;
        c.fault(b);
        auto backend = expect_the_warning_and_one_line(b, c.pieces);
        backend.reset();
        EXPECT_EQ(b.sys.open_count(), 0u);
        EXPECT_TRUE(b.chip->requested.empty());
    }
}

TEST(GpioDiagnostics, AKernelWithoutTheSecondInterface) {
    for (bool by_offset : {false, true}) {
        SCOPED_TRACE(by_offset ? "offsets on a named chip" : "line names");
        GpioBench b;
        if (by_offset) {
            b.set_pins("DI=17,LOOP_OUT=27,CS=22,SK=23,SUPPLY=24,DO=25,LOOP_IN=5");
            b.config.chip = "/dev/gpiochip0";
        }
        b.chip->v2 = false;
        EXPECT_FALSE(b.open());
        EXPECT_TRUE(has(b.error, "Linux 5.10 or later")) << b.error;
        EXPECT_EQ(b.sys.open_count(), 0u);
        EXPECT_TRUE(b.chip->requested.empty());
    }
}

// The chip goes away in the middle of a write: from then on the port answers
// as unplugged, the write reports its error, and one line says what happened.
TEST(GpioDiagnostics, TheChipGoesAwayDuringAWrite) {
    GpioBench b;
    auto backend = b.open();
    ASSERT_TRUE(backend) << b.error;
    // The probe and start-up make 6 changes; a word written makes about 60.
    b.chip->failures.push_back({GPIO_V2_LINE_SET_VALUES_IOCTL, ENODEV, 6 + 20 + 30 * 60});
    const CableRunResult out = run_program(*backend, b.clock, {keys::f1, keys::enter, keys::esc});
    EXPECT_TRUE(out.shown("    Write Error! Press any key to continus"));
    ASSERT_EQ(out.diagnostics.size(), 1u);
    EXPECT_TRUE(has(out.diagnostics[0], "/dev/gpiochip0 [pinctrl-bcm2711]: setting the lines "
                                        "(GPIO_V2_LINE_SET_VALUES_IOCTL) failed during the run: " +
                                            error_text(ENODEV)))
        << out.diagnostics[0];
    EXPECT_TRUE(has(out.diagnostics[0], "taken as unplugged")) << out.diagnostics[0];
    EXPECT_LT(b.pager.chip->completed_writes(), 60u);
    backend.reset();
    EXPECT_EQ(b.sys.open_count(), 0u);
}

}  // namespace
}  // namespace vx::test
