// -p NAME[:SETTING=VALUE,...]: the adapter and the variables its settings
// stand for, the commas a value keeps, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/adapter_choice.h"

namespace {

using vx::app::AdapterChoice;
using vx::app::parse_adapter_choice;

TEST(AdapterChoice, SettingsStandForTheirVariables) {
    struct Case {
        const char* given;
        const char* adapter;
        std::vector<std::pair<std::string, std::string>> values;
    };
    const Case cases[] = {
        {"sim", "sim", {}},
        {"sim:", "sim", {}},
        {"sim:clock=virtual,pager=x.img", "sim", {{"VXPROG_SIM_CLOCK", "virtual"}, {"VXPROG_PAGER", "x.img"}}},
        // What follows a comma without a setting's name goes with the value before.
        {"sim:faults=do=0,unplug=3,twp_us=10", "sim", {{"VXPROG_SIM_FAULTS", "do=0,unplug=3"}, {"VXPROG_SIM_TWP_US", "10"}}},
        {"sim:ports=0x378:printer,0x278:adapter", "sim", {{"VXPROG_SIM_PORTS", "0x378:printer,0x278:adapter"}}},
        {"gpio:pins=DI=GPIO1,CS=GPIO2,chip=gpiochip0", "gpio", {{"VXPROG_PINS", "DI=GPIO1,CS=GPIO2"}, {"VXPROG_GPIOCHIP", "gpiochip0"}}},
        {"parport:devices=/dev/parport1,/dev/parport0", "parport", {{"VXPROG_PARPORT", "/dev/parport1,/dev/parport0"}}},
        {"sim:pager=a=b.img", "sim", {{"VXPROG_PAGER", "a=b.img"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AdapterChoice choice;
        const auto why = parse_adapter_choice(c.given, choice);
        ASSERT_FALSE(why) << *why;
        EXPECT_STREQ(choice.row->name, c.adapter);
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& [setting, value] : choice.values) values.emplace_back(setting->name, value);
        EXPECT_EQ(values, c.values);
        for (const auto& [variable, value] : c.values) EXPECT_EQ(choice.value_of(variable.c_str()), value);
        EXPECT_EQ(choice.value_of("VXPROG_TRACE"), nullptr);
    }
}

TEST(AdapterChoice, RefusalsSayWhatThereIs) {
    struct Case {
        const char* given;
        const char* says;
    };
    const Case cases[] = {
        {"frob", "-p frob: no such adapter; give parport, direct, sim"},
        {"sim:clok=virtual", "-p sim: 'clok' is no setting of sim; give pager, ports, clock, twp_us, faults or jig"},
        {"sim:trace=x.vcd", "'trace' is no setting of sim"},
        {"sim:clock=real,clock=virtual", "-p sim: clock is given twice; give it once"},
        {"sim:clock=", "-p sim:clock= is not valid: it is empty; leave the setting out for the default"},
        {"sim:pager= x.img", "-p sim:pager= x.img is not valid: it starts or ends with a blank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AdapterChoice choice;
        const auto why = parse_adapter_choice(c.given, choice);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
}

TEST(AdapterChoice, TheUnlockCodeIsRefusedUnshownByEachOfItsNames) {
    // Any spelling of its name, after a setting whose value may hold commas
    // too, where the part would otherwise be joined to that value.
    for (const char* key : {"unlock_code", "VXPROG_UNLOCK_CODE", "vxprog_unlock_code", "UNLOCK_CODE", "unlock-code",
                            "Unlock_Code", "vxprog-unlock-code"}) {
        for (const char* before : {"sim:clock=virtual,", "sim:faults=do=1,", "sim:"}) {
            SCOPED_TRACE(std::string(before) + key);
            AdapterChoice choice;
            const auto why = parse_adapter_choice(std::string(before) + key + "=4242", choice);
            ASSERT_TRUE(why);
            EXPECT_EQ(why->find("4242"), std::string::npos) << *why;
            EXPECT_NE(why->find("set VXPROG_UNLOCK_CODE in the environment"), std::string::npos) << *why;
        }
    }
}

// A setting misspelt may be the unlock code under another name: its value
// is shown nowhere, first or after a value, and the refusal names the part.
TEST(AdapterChoice, NoValueAfterAMisspeltNameIsShown) {
    struct Case {
        const char* given;
        const char* says;
    };
    const Case cases[] = {
        {"sim:code=4242", "-p sim: 'code' is no setting of sim"},
        {"sim:clock=virtual,mycode=4242", "-p sim: 'mycode' is no setting of sim"},
        // A path is no list of pairs: the part is not taken into the file's name.
        {"sim:pager=x.img,unlock code=4242", "-p sim: 'unlock code' is no setting of sim"},
        {"sim:ports=0x378:printer,pin=4242", "-p sim: 'pin' is no setting of sim"},
        {"gpio:chip=gpiochip0,code=4242", "-p gpio: 'code' is no setting of gpio"},
        // A list of pairs takes the part; what then refuses the list shows its first part only.
        {"sim:faults=do=0,code=4242 ", "-p sim:faults=do=0,... is not valid: it starts or ends with a blank"},
        {"gpio:pins=DI=GPIO17,code=4242\t", "-p gpio:pins=DI=GPIO17,... is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AdapterChoice choice;
        const auto why = parse_adapter_choice(c.given, choice);
        ASSERT_TRUE(why);
        EXPECT_EQ(why->find("4242"), std::string::npos) << *why;
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
}

TEST(AdapterChoice, AReadersRefusalNamesTheValueAsGiven) {
    struct Case {
        const char* given;
        const char* refusal;  // the reader's, of the variable
        const char* says;
    };
    const Case cases[] = {
        {"sim:clock=fast", "VXPROG_SIM_CLOCK=fast is not valid: real or virtual",
         "-p sim:clock=fast is not valid: real or virtual"},
        {"sim:faults=do=0,flip=2", "VXPROG_SIM_FAULTS=do=0,flip=2 is not valid: flip takes a rate",
         "-p sim:faults=do=0,... is not valid: flip takes a rate"},
        {"gpio:pins=DI=GPIO17,mycode=4242", "VXPROG_PINS=DI=GPIO17,mycode=4242 is not valid: 'mycode' is no line",
         "-p gpio:pins=DI=GPIO17,... is not valid: 'mycode' is no line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AdapterChoice choice;
        ASSERT_FALSE(parse_adapter_choice(c.given, choice));
        EXPECT_EQ(vx::app::as_given(choice, *choice.values[0].first, c.refusal), c.says);
    }
}

TEST(AdapterChoice, AnAdaptersLineNamesWhatPGaveAsTyped) {
    struct Case {
        const char* given;
        const char* line;
        const char* says;
    };
    const Case cases[] = {
        {"gpio:chip=gpiochip9", "no GPIO chip has the label VXPROG_GPIOCHIP=gpiochip9; none under /dev",
         "no GPIO chip has the label -p gpio:chip=gpiochip9; none under /dev"},
        // A variable that -p did not give, or whose name only ends in one given, stays.
        {"ftdi:device=d:1/2", "VXPROG_FTDI=d:1/2 and VXPROG_FTDI_CHANNEL=B; XVXPROG_FTDI=d:1/2; VXPROG_FTDI",
         "-p ftdi:device=d:1/2 and VXPROG_FTDI_CHANNEL=B; XVXPROG_FTDI=d:1/2; VXPROG_FTDI"},
        {"ftdi:channel=B,device=d:1/2", "VXPROG_FTDI=d:1/2 (VXPROG_FTDI_CHANNEL=B), VXPROG_FTDI=d:1/2",
         "-p ftdi:device=d:1/2 (-p ftdi:channel=B), -p ftdi:device=d:1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        AdapterChoice choice;
        ASSERT_FALSE(parse_adapter_choice(c.given, choice));
        EXPECT_EQ(vx::app::as_typed(choice, c.line), c.says);
    }
}

}  // namespace
