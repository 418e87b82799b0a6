// VXPROG_PINS as a table of maps accepted and refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lines/pin_map.h"

namespace vx::platform {
namespace {

TEST(PinMap, AcceptedAndRefused) {
    struct Case {
        std::string text;
        std::string error;  // a piece of what is wrong; empty: accepted
    };
    const std::vector<Case> cases = {
        // Accepted: bit numbers, line names, the supply split in two, any order.
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", ""},
        {"DO=5,LOOP_IN=6,DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4", ""},
        {"DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO25,LOOP_IN=GPIO5", ""},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY6=4,SUPPLY7=7,DO=5,LOOP_IN=6", ""},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=40,DO=5,LOOP_IN=6", ""},  // the device judges the number
        // Malformed.
        {"", "the map is empty"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6,", "'' has no '='"},
        {"DI:0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", "'DI:0' has no '='"},
        {"DI=,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", "DI has no pin"},
        {"DI=0 ,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", "DI has no pin"},
        {"di=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", "'di' is no line of the ID writer"},
        {"DI=0,LOOP=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6", "'LOOP' is no line of the ID writer"},
        // A name missing or used twice, a pin used twice.
        {"DI=0,LOOP_OUT=1,CS=2,SUPPLY=4,DO=5,LOOP_IN=6", "SK is missing"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,LOOP_IN=6", "DO is missing"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,DO=5,LOOP_IN=6", "the supply is missing"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6,DI=7", "DI is given twice"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=2,SUPPLY=4,DO=5,LOOP_IN=6", "pin 2 is given to both CS and SK"},
        {"DI=2,LOOP_OUT=1,CS=3,SK=4,SUPPLY=5,DO=02,LOOP_IN=6", "pin 02 is given to both DI and DO"},
        // The supply: one pin for both bits, or a pin for each.
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,SUPPLY6=7,DO=5,LOOP_IN=6", "give either SUPPLY or SUPPLY6 and SUPPLY7"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY7=7,SUPPLY=4,DO=5,LOOP_IN=6", "give either SUPPLY or SUPPLY6 and SUPPLY7"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY6=4,DO=5,LOOP_IN=6", "SUPPLY7 is missing"},
        {"DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY7=4,DO=5,LOOP_IN=6", "SUPPLY6 is missing"},
        // A clip on the chip: the four signal lines alone, in any order.
        {"CS=2,SK=3,DI=0,DO=5", ""},
        {"DO=GPIO25,DI=GPIO17,SK=GPIO23,CS=GPIO22", ""},
        {"CS=2,SK=3,DO=5", "DI is missing; a clip on the chip needs CS, SK, DI and DO"},
        {"CS=2,DI=0,DO=5", "SK is missing; a clip"},
        {"CS=2,SK=3,DI=0", "DO is missing; a clip"},
        // A map with part of the ID writer's lines is the ID writer's, and
        // incomplete: no line is quietly left off a clip.
        {"CS=2,SK=3,DI=0,DO=5,LOOP_IN=6", "LOOP_OUT is missing"},
        {"CS=2,SK=3,DI=0,DO=5,LOOP_OUT=1,LOOP_IN=6", "the supply is missing"},
        {"CS=2,SK=3,DI=0,DO=5,SUPPLY=4", "LOOP_OUT is missing"},
        {"CS=2,SK=3,DI=0,DO=5,SUPPLY6=4", "LOOP_OUT is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PinMap map;
        map.pins.push_back({"kept", idwriter::Register::data, 1, "x", -1});
        const auto why = parse_pin_map(c.text, map);
        if (c.error.empty()) {
            EXPECT_FALSE(why) << *why;
            const bool clip = c.text.find("LOOP") == std::string::npos;
            EXPECT_EQ(map.clip, clip);
            EXPECT_EQ(map.pins.size(), clip ? 4u : c.text.find("SUPPLY6") != std::string::npos ? 8u : 7u);
        } else {
            ASSERT_TRUE(why);
            EXPECT_NE(why->find(c.error), std::string::npos) << *why;
            // A refused map leaves the one before it.
            ASSERT_EQ(map.pins.size(), 1u);
            EXPECT_EQ(map.pins[0].line, "kept");
        }
    }
}

TEST(PinMap, WhatEachPinFollows) {
    PinMap map;
    ASSERT_FALSE(parse_pin_map("DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=GPIO6", map));
    EXPECT_EQ(pin_map_text(map), "DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=GPIO6");
    const PinAssignment& supply = map.pins[4];
    EXPECT_TRUE(supply.output());
    EXPECT_FALSE(supply.high_for(0x10));
    EXPECT_FALSE(supply.high_for(0x20));
    EXPECT_TRUE(supply.high_for(0x30));
    EXPECT_TRUE(map.pins[2].high_for(0x04));
    EXPECT_FALSE(map.pins[2].high_for(0xFB));
    EXPECT_FALSE(map.pins[5].output());
    EXPECT_EQ(map.pins[5].mask, idwriter::data_out);
    EXPECT_EQ(map.pins[5].number, 5);
    EXPECT_EQ(map.pins[6].number, -1);
}

}  // namespace
}  // namespace vx::platform
