// Settings from the environment.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/settings.h"

namespace vx::platform {
namespace {

std::optional<std::string> read(const std::map<std::string, std::string>& env, Settings& s) {
    return read_settings(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s);
}

TEST(Settings, DefaultsWithNothingSet) {
    Settings s;
    EXPECT_FALSE(read({}, s));
    EXPECT_EQ(s.adapter, Adapter::parport);
    EXPECT_FALSE(s.unlock_code);
    ASSERT_EQ(s.sim_ports.size(), 1u);
    EXPECT_EQ(s.sim_ports[0].base, 0x378);
    EXPECT_EQ(s.sim_ports[0].device, SimDevice::adapter);
    EXPECT_FALSE(s.virtual_clock);
    EXPECT_EQ(s.twp_us, 3000u);
    EXPECT_TRUE(s.verify_full);
    EXPECT_TRUE(s.pager_path.empty());
    EXPECT_FALSE(s.pager_none);
}

TEST(Settings, GoodValues) {
    Settings s;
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
    EXPECT_EQ(s.adapter, Adapter::sim);
    ASSERT_EQ(s.sim_ports.size(), 3u);
    EXPECT_EQ(s.sim_ports[0].device, SimDevice::printer);
    EXPECT_EQ(s.sim_ports[1].base, 0x278);
    EXPECT_EQ(s.sim_ports[2].base, 0x3BC);
    EXPECT_TRUE(s.virtual_clock);
    EXPECT_EQ(s.twp_us, 9000u);
    EXPECT_TRUE(s.pager_none);
    EXPECT_TRUE(s.verify_full);
    EXPECT_EQ(s.unlock_code, 4294967295u);
    EXPECT_EQ(s.faults.do_stuck, 1);
    EXPECT_DOUBLE_EQ(s.faults.flip_rate, 0.25);
    EXPECT_EQ(s.faults.flip_seed, 7u);
    EXPECT_EQ(s.faults.unplug_after, 30);
    EXPECT_EQ(s.faults.glitch_after, 10);
    EXPECT_EQ(s.parport_devices, (std::vector<std::string>{"/dev/parport1", "/dev/parport0"}));
}

struct BadCase {
    const char* variable;
    const char* value;
    const char* valid;  // a part of what the message says is valid
};

class BadSetting : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSetting, NamesTheVariableTheValueAndWhatIsValid) {
    Settings s;
    const auto error = read({{GetParam().variable, GetParam().value}}, s);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find(GetParam().variable), std::string::npos) << *error;
    EXPECT_NE(error->find(GetParam().valid), std::string::npos) << *error;
    EXPECT_NE(error->find(std::string("=") + GetParam().value), std::string::npos) << *error;
}

INSTANTIATE_TEST_SUITE_P(
    Values, BadSetting,
    ::testing::Values(BadCase{"VXPROG_ADAPTER", "usb", "parport, direct or sim"},
                      BadCase{"VXPROG_SIM_CLOCK", "fast", "real or virtual"},
                      BadCase{"VXPROG_SIM_PORTS", "0x378", "BASE:DEVICE"},
                      BadCase{"VXPROG_SIM_PORTS", "0x378:modem", "printer or adapter"},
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
        Settings s;
        EXPECT_FALSE(read({{"VXPROG_UNLOCK_CODE", good}}, s)) << good;
    }
    for (const char* bad : {"0", "10000000", "4293967296", "4294967296", "-5", "12a", "", " 12", "0x10"}) {
        Settings s;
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
}  // namespace vx::platform
