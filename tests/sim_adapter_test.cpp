// The simulated ID writer and pager as the settings build them.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>
#include <string>

#include "app/program_settings.h"
#include "adapters/sim/sim_config.h"
#include "platform/clock.h"
#include "platform/ports.h"
#include "sim/bench_config.h"
#include "adapters/sim/sim_adapter.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

using Env = std::map<std::string, std::string>;

// The simulated adapter's settings as the program reads them from env.
app::ProgramSettings program_settings_from(const std::map<std::string, std::string>& env) {
    app::ProgramSettings s;
    auto error = app::read_program_settings(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s);
    if (error) throw std::runtime_error(*error);
    return s;
}

adapters::sim::SimConfig config_from(const std::map<std::string, std::string>& env) {
    const app::ProgramSettings s = program_settings_from(env);
    return *platform::record_of<adapters::sim::SimConfig>(*s.adapters.at(platform::find_adapter("sim")));
}

sim::PagerConfig settings_from(const std::map<std::string, std::string>& env) { return config_from(env).pager; }

struct Built {
    explicit Built(const std::map<std::string, std::string>& env) {
        std::map<std::string, std::string> all = env;
        all["VXPROG_ADAPTER"] = "sim";
        std::string error;
        const adapters::sim::SimConfig config = config_from(all);
        adapter = adapters::sim::SimAdapter::create(config.pager, config.ports, clock, error);
        if (!adapter) throw std::runtime_error(error);
        ports = std::make_unique<platform::PortSpace>(*adapter, clock);
    }
    platform::VirtualClock clock;
    std::unique_ptr<adapters::sim::SimAdapter> adapter;
    std::unique_ptr<platform::PortSpace> ports;
};

struct WiringCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool has_chip;
    std::uint16_t word_read;  // word 3 as the program reads it
    friend void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }
};

class Wiring : public ::testing::TestWithParam<WiringCase> {};

TEST_P(Wiring, WhatTheAdapterReaches) {
    Built b(GetParam().env);
    EXPECT_EQ(b.adapter->pager().eeprom() != nullptr, GetParam().has_chip);
    ProgramLink link(*b.ports, b.clock);
    link.start_up();
    EXPECT_EQ(link.read_word(3), GetParam().word_read);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wiring,
    ::testing::Values(
        // Unset: an erased pager held in memory.
        WiringCase{"ErasedInMemory", {}, true, 0xFFFF},
        // No pager: DO is pulled up.
        WiringCase{"NoPager", {{"VXPROG_PAGER", "none"}}, false, 0xFFFF},
        // The adapter's DO stuck low holds with no pager too.
        WiringCase{"NoPagerDoStuckLow", {{"VXPROG_PAGER", "none"}, {"VXPROG_SIM_FAULTS", "do=0"}}, false, 0x0000},
        WiringCase{"FlipEverything", {{"VXPROG_SIM_FAULTS", "flip=1"}}, true, 0x0000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimAdapter, ThePagerAtTheAdaptersBaseOnly) {
    Built b(Env{{"VXPROG_SIM_PORTS", "0x378:printer,0x278:adapter"}});
    b.adapter->pager().eeprom()->set_word(3, 0x1234);
    ProgramLink printer(*b.ports, b.clock, 0x378), adapter(*b.ports, b.clock, 0x278);
    printer.start_up();
    EXPECT_EQ(printer.read_word(3), 0xFFFF);
    adapter.start_up();
    EXPECT_EQ(adapter.read_word(3), 0x1234);
}

TEST(SimAdapter, CycleTimeAndFaultsFromTheSettings) {
    Built b(Env{{"VXPROG_SIM_TWP_US", "20000"}, {"VXPROG_SIM_FAULTS", "unplug=10,glitch=5"}});
    sim::Pager& p = b.adapter->pager();
    EXPECT_EQ(p.eeprom()->twp_us(), 20000u);
    ASSERT_NE(p.contact_faults(), nullptr);
    EXPECT_EQ(p.data_out_faults(), nullptr);
    EXPECT_EQ(p.lines(), p.contact_faults());
    ProgramLink link(*b.ports, b.clock);
    link.start_up();
    link.wenp();
    EXPECT_FALSE(link.write_word(0, 0x0000)) << "a 20 ms cycle outlasts the poll";
}

TEST(SimAdapter, ImageFileFromThePagerSettingAndItsDiagnostics) {
    ScratchDir dir;
    const std::string path = dir.file("p.img");
    {
        Built b(Env{{"VXPROG_PAGER", path}});
        ASSERT_NE(b.adapter->pager().image_file(), nullptr);
        ProgramLink link(*b.ports, b.clock);
        link.start_up();
        link.wenp();
        ASSERT_TRUE(link.write_word(1, 0xABCD));
        EXPECT_TRUE(b.adapter->diagnostics().empty());
    }
    std::string want(128, '\xFF');
    want[2] = '\xAB', want[3] = '\xCD';
    EXPECT_EQ(read_bytes(path), want);

    // A fresh start reads the file back.
    Built again(Env{{"VXPROG_PAGER", path}});
    ProgramLink link(*again.ports, again.clock);
    link.start_up();
    EXPECT_EQ(link.read_word(1), 0xABCD);

    // The one line for standard error once a store fails.
    std::filesystem::remove_all(dir.path());
    link.wenp();
    EXPECT_FALSE(link.write_word(2, 0x0000));
    const auto lines = again.adapter->diagnostics();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("No such file or directory"), std::string::npos) << lines[0];
}

TEST(SimAdapter, RefusedImageFileIsAnErrorAtStart) {
    ScratchDir dir;
    const std::string path = dir.file("p.img");
    write_bytes(path, std::string(64, 'x'));
    platform::VirtualClock clock;
    platform::RealSys sys;
    platform::AdapterContext context{sys, clock};
    std::string error;
    const app::ProgramSettings s = program_settings_from({{"VXPROG_ADAPTER", "sim"}, {"VXPROG_PAGER", path}});
    EXPECT_FALSE(s.adapter_config().open(context, error));
    EXPECT_NE(error.find("it is 64 bytes, an image is 128"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(path), std::string(64, 'x'));
}

TEST(SimAdapter, HarnessBuildsThePagerFromSettings) {
    HarnessOptions options;
    options.sim = settings_from({{"VXPROG_ADAPTER", "sim"}, {"VXPROG_SIM_TWP_US", "500"}});
    Harness h(options);
    ASSERT_NE(h.pager(), nullptr);
    ASSERT_NE(h.pager()->eeprom(), nullptr);
    EXPECT_EQ(h.pager()->eeprom()->twp_us(), 500u);
    h.start();
    EXPECT_TRUE(h.pager()->eeprom()->powered()) << "start-up switched the pager's supply on";
    EXPECT_TRUE(h.pager()->eeprom()->faults().empty());
}

TEST(SimAdapter, HarnessRefusesABadImageFile) {
    ScratchDir dir;
    write_bytes(dir.file("p.img"), "short");
    HarnessOptions options;
    options.sim = settings_from({{"VXPROG_ADAPTER", "sim"}, {"VXPROG_PAGER", dir.file("p.img")}});
    EXPECT_THROW(Harness h(options), std::runtime_error);
}

}  // namespace
}  // namespace vx::test
