// Settings from the environment: the program's own, and each adapter's.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/program_settings.h"
#include "adapters/parport/parport_config.h"
#include "adapters/sim/sim_config.h"

namespace vx::app {
namespace {

using platform::find_adapter;
using adapters::sim::SimConfig;

std::optional<std::string> read(const std::map<std::string, std::string>& env, ProgramSettings& s) {
    return read_program_settings(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s);
}

const SimConfig& sim_of(const ProgramSettings& s) {
    return *platform::record_of<SimConfig>(*s.adapters.at(find_adapter("sim")));
}

TEST(Settings, DefaultsWithNothingSet) {
    ProgramSettings s;
    EXPECT_FALSE(read({}, s));
    EXPECT_EQ(s.adapter, find_adapter("parport"));
    EXPECT_FALSE(s.system.unlock_code);
    const SimConfig& sim = sim_of(s);
    ASSERT_EQ(sim.ports.size(), 1u);
    EXPECT_EQ(sim.ports[0].base, 0x378);
    EXPECT_EQ(sim.ports[0].device, sim::SimDevice::adapter);
    EXPECT_FALSE(sim.virtual_clock);
    EXPECT_EQ(sim.pager.twp_us, 3000u);
    EXPECT_TRUE(s.system.verify_full);
    EXPECT_TRUE(sim.pager.pager_path.empty());
    EXPECT_FALSE(sim.pager.pager_none);
}

TEST(Settings, GoodValues) {
    ProgramSettings s;
    EXPECT_FALSE(read({{"VXPROG_ADAPTER", "sim"},
                       {"VXPROG_SIM_PORTS", "0x378:printer,0x278:adapter,956:adapter"},
                       {"VXPROG_SIM_CLOCK", "virtual"},
                       {"VXPROG_SIM_TWP_US", "9000"},
                       {"VXPROG_PAGER", "none"},
                       {"VXPROG_VERIFY", "full"},
                       {"VXPROG_UNLOCK_CODE", "4294967295"},
                       {"VXPROG_SIM_FAULTS", "do=1,flip=0.25:7,unplug=30,glitch=10"},
                       {"VXPROG_PARPORT", "/dev/parport1,/dev/parport0"}},
                      s));
    EXPECT_EQ(s.adapter, find_adapter("sim"));
    const SimConfig& sim = sim_of(s);
    ASSERT_EQ(sim.ports.size(), 3u);
    EXPECT_EQ(sim.ports[0].device, sim::SimDevice::printer);
    EXPECT_EQ(sim.ports[1].base, 0x278);
    EXPECT_EQ(sim.ports[2].base, 0x3BC);
    EXPECT_TRUE(sim.virtual_clock);
    EXPECT_EQ(sim.pager.twp_us, 9000u);
    EXPECT_TRUE(sim.pager.pager_none);
    EXPECT_TRUE(s.system.verify_full);
    EXPECT_EQ(s.system.unlock_code, 4294967295u);
    const sim::SimFaults& f = sim.pager.faults;
    EXPECT_EQ(f.do_stuck, 1);
    EXPECT_DOUBLE_EQ(f.flip_rate, 0.25);
    EXPECT_EQ(f.flip_seed, 7u);
    EXPECT_EQ(f.unplug_after, 30);
    EXPECT_EQ(f.glitch_after, 10);
    const auto& parport = *platform::record_of<adapters::parport::ParportConfig>(*s.adapters.at(find_adapter("parport")));
    EXPECT_EQ(parport.devices, (std::vector<std::string>{"/dev/parport1", "/dev/parport0"}));
}

struct BadCase {
    const char* variable;
    const char* value;
    const char* valid;  // a part of what the message says is valid
};

class BadSetting : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSetting, NamesTheVariableTheValueAndWhatIsValid) {
    ProgramSettings s;
    const auto error = read({{GetParam().variable, GetParam().value}}, s);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(GetParam().variable), std::string::npos) << *error;
    EXPECT_NE(error->find(GetParam().valid), std::string::npos) << *error;
    EXPECT_NE(error->find(std::string("=") + GetParam().value), std::string::npos) << *error;
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadSetting,
    ::testing::Values(BadCase{"VXPROG_ADAPTER", "usb", "parport, direct, sim"},
                      BadCase{"VXPROG_SIM_CLOCK", "fast", "real or virtual"},
                      BadCase{"VXPROG_SIM_PORTS", "0x378", "BASE:DEVICE"},
                      BadCase{"VXPROG_SIM_PORTS", "0x378:modem", "printer, adapter or clip"},
                      BadCase{"VXPROG_SIM_PORTS", "0x378:adapter,0x379:printer", "overlap"},
                      BadCase{"VXPROG_SIM_TWP_US", "0", "microseconds"},
                      BadCase{"VXPROG_SIM_TWP_US", "3ms", "microseconds"},
                      BadCase{"VXPROG_VERIFY", "all", "checksum or full"},
                      BadCase{"VXPROG_SIM_FAULTS", "do=2", "do takes 0 or 1"},
                      BadCase{"VXPROG_SIM_FAULTS", "flip=0", "0 < RATE <= 1"},
                      BadCase{"VXPROG_SIM_FAULTS", "flip=1.5", "0 < RATE <= 1"},
                      BadCase{"VXPROG_SIM_FAULTS", "unplug=0", "unplug"},
                      BadCase{"VXPROG_SIM_FAULTS", "melt=1", "unknown fault"},
                      BadCase{"VXPROG_PAGER", "", "none"},
                      BadCase{"VXPROG_PARPORT", "/dev/parport0,", "device paths"}));

// The unlock prompt takes seven characters and converts them as a signed
// 32-bit number; a code it cannot produce, or 0, would never open a pager.
TEST(Settings, UnlockCodeRangeAndTheValueNeverShown) {
    for (const char* good : {"1", "9999999", "4293967297", "4294967295", "0002097151"}) {
        ProgramSettings s;
        EXPECT_FALSE(read({{"VXPROG_UNLOCK_CODE", good}}, s)) << good;
    }
    for (const char* bad : {"0", "10000000", "4293967296", "4294967296", "-5", "12a", "", " 12", "0x10"}) {
        ProgramSettings s;
        const auto error = read({{"VXPROG_UNLOCK_CODE", bad}}, s);
        ASSERT_TRUE(error) << bad;
        EXPECT_NE(error->find("VXPROG_UNLOCK_CODE"), std::string::npos);
        EXPECT_NE(error->find("1 to 9999999"), std::string::npos);
        if (*bad) {
            EXPECT_EQ(error->find(bad), std::string::npos) << *error;
        }
    }
}

}  // namespace
}  // namespace vx::app

namespace vx::app {
namespace {

// One rule for the shape of every value, whatever reads it.
TEST(Settings, EveryValueIsWholeAndNotEmpty) {
    struct Case {
        const char* variable;
        std::string value;
        const char* says;
    };
    const Case cases[] = {
        {"VXPROG_SIM_PORTS", "", "empty"},
        {"VXPROG_SIM_FAULTS", "", "empty"},
        {"VXPROG_SIM_FAULTS", "do=0 ", "do takes 0 or 1"},
        {"VXPROG_SIM_FAULTS", "do=0,do=1", "'do' is named twice"},
        {"VXPROG_SIM_FAULTS", "flip=0.1,unplug=3,flip=0.2", "'flip' is named twice"},
        {"VXPROG_PAGER", " p.img", "blank"},
        {"VXPROG_PAGER", "p.img\n", "blank"},
        {"VXPROG_TRACE", "\trun.vcd", "blank"},
        {"VXPROG_PARPORT", "/dev/parport0\r", "blank"},
        {"VXPROG_PARPORT", "\v/dev/parport0", "blank"},
        {"VXPROG_ADAPTER", "sim ", "parport, direct"},
        {"VXPROG_VERIFY", "\ffull", "checksum or full"},
        {"VXPROG_SIM_TWP_US", "500\t", "microseconds"},
    };
    for (const Case& c : cases) {
        ProgramSettings s;
        const auto error = read({{c.variable, c.value}}, s);
        ASSERT_TRUE(error) << c.variable << "='" << c.value << "' was taken";
        EXPECT_NE(error->find(c.says), std::string::npos) << *error;
        EXPECT_EQ(error->find_first_of("\t\r\n\v\f"), std::string::npos) << "a control character reached the message";
    }
}

TEST(Settings, TheUnlockCodeTakesNoBlankAndIsNeverShown) {
    for (const char* bad : {"\t1234", "1234\n", " 1234", "1234 "}) {
        ProgramSettings s;
        const auto error = read({{"VXPROG_UNLOCK_CODE", bad}}, s);
        ASSERT_TRUE(error) << "'" << bad << "' was taken";
        EXPECT_EQ(error->find("1234"), std::string::npos) << *error;
    }
}

TEST(Settings, ValuesAreEchoedEscapedAndCut) {
    ProgramSettings s;
    auto error = read({{"VXPROG_VERIFY", std::string("fu\x1b[2Jll")}}, s);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "VXPROG_VERIFY=fu\\x1B[2Jll is not valid: checksum or full");
    error = read({{"VXPROG_SIM_CLOCK", std::string(100, 'x')}}, s);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "VXPROG_SIM_CLOCK=" + std::string(80, 'x') + "... is not valid: real or virtual");
}

}  // namespace
}  // namespace vx::app
