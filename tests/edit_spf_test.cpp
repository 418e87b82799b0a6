// Space on the option fields (e) to (h): the text written in place and the
// option bits staged in EEPROM words 8 and 16.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "tests/edit_support.h"

namespace vx::test {
namespace {

struct Step {
    std::string shown;     // the field's columns after the press
    std::uint32_t bits;    // the option's bits in its staging word
    std::uint8_t member;   // the cycle state in the settings record
};

struct Cycle {
    const char* name;
    int field;
    int width;                       // columns compared from the field's place
    int word;                        // eepary element
    std::uint32_t mask;
    std::uint8_t data::*member;
    std::vector<Step> steps;
};

const std::vector<Cycle> cycles = {
    // Each four-character baud text lands over the previous one; column 33
    // keeps the blank after the static "1200".
    {"baud rate", 5, 5, 17, 0x0030, &data::baud_rate,
     {{"2400 ", 0x10, 0x10}, {"512  ", 0x20, 0x20}, {"1200 ", 0x30, 0x30}, {"2400 ", 0x10, 0x10}}},
    {"antenna set", 6, 2, 9, 0x1000, &data::beep_tone, {{"1 ", 0x1000, 1}, {"0 ", 0, 0}, {"1 ", 0x1000, 1}}},
    {"polarity", 7, 9, 17, 0x8000, &data::polarity,
     {{"Negative ", 0x8000, 0x80}, {"Positive ", 0, 0}, {"Negative ", 0x8000, 0x80}}},
    // "Russian   " is ten wide, so its last blank stays under "Latin    ".
    {"language", 8, 10, 17, 0x7000, &data::language,
     {{"France    ", 0x1000, 1}, {"German    ", 0x2000, 2}, {"Spanish   ", 0x3000, 3},
      {"Swedish   ", 0x4000, 4}, {"Italian   ", 0x5000, 5}, {"Russian   ", 0x6000, 6},
      {"Latin     ", 0x7000, 7}, {"English   ", 0, 0}, {"France    ", 0x1000, 1}}},
};

TEST(SpfCycle, EachSpaceStepsTextBitsAndStateTogether) {
    for (const Cycle& c : cycles) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, c.field);
        const std::uint32_t others9 = eepary[9], others17 = eepary[17];
        const Place p = field_place[c.field];
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            SCOPED_TRACE("press " + std::to_string(k + 1));
            h.press(' ');
            const Step& s = c.steps[k];
            EXPECT_EQ(h.text(p.x, p.y, c.width), s.shown);
            EXPECT_EQ(eepary[c.word] & c.mask, s.bits);
            EXPECT_EQ(eepary[c.word] & ~c.mask, (c.word == 9 ? others9 : others17) & ~c.mask);
            EXPECT_EQ(eepary[c.word == 9 ? 17 : 9], c.word == 9 ? others17 : others9);
            EXPECT_EQ(code.*c.member, s.member);
            // The text keeps the colour of the static screen beneath it.
            EXPECT_EQ(h.attr(p.x, p.y), 7);
            EXPECT_TRUE(cursor_on_field(h, c.field));
        }
    }
}

// The next value comes from the record's state, whatever the bits or the
// screen say; a state outside the table steps nothing.
struct FromState {
    const char* name;
    int field;
    void (*prepare)();
    std::string shown;  // the field's first columns after one Space
    int word;
    std::uint32_t mask, bits;
    std::uint8_t data::*member;
    std::uint8_t after;
};

const FromState from_state[] = {
    {"baud 48 with 512 in the bits", 5, [] { eepary[17] = (eepary[17] & ~0x30u) | 0x20; }, "2400", 17, 0x30,
     0x10, &data::baud_rate, 0x10},
    {"baud state 0", 5, [] { code.baud_rate = 0; }, "1200 ", 17, 0x30, 0x30, &data::baud_rate, 0},
    {"baud state 0x40", 5, [] { code.baud_rate = 0x40; }, "1200 ", 17, 0x30, 0x30, &data::baud_rate, 0x40},
    {"antenna 0 with the bit already set", 6, [] { eepary[9] |= 0x1000; }, "1", 9, 0x1000, 0x1000,
     &data::beep_tone, 1},
    {"antenna keeps the other state bits", 6, [] { code.beep_tone = 0xF1; }, "0", 9, 0x1000, 0,
     &data::beep_tone, 0xF0},
    {"polarity any state but 0 is negative", 7, [] { code.polarity = 1; }, "Positive", 17, 0x8000, 0,
     &data::polarity, 0},
    {"language after a read of Italian", 8,
     [] {
         code.language = 5;
         eepary[17] = (eepary[17] & ~0x7000u) | 0x5000;
     },
     "Russian   ", 17, 0x7000, 0x6000, &data::language, 6},
    {"language state outside 0 to 7", 8, [] { code.language = 8; }, "English  ", 17, 0x7000, 0,
     &data::language, 8},
};

TEST(SpfCycle, StepFollowsTheState) {
    for (const FromState& c : from_state) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.start();
        go_to_field(h, c.field);
        c.prepare();
        h.press(' ');
        const Place p = field_place[c.field];
        EXPECT_EQ(h.text(p.x, p.y, static_cast<int>(c.shown.size())), c.shown);
        EXPECT_EQ(eepary[c.word] & c.mask, c.bits);
        EXPECT_EQ(code.*c.member, c.after);
    }
}

TEST(SpfCycle, AntennaTogglesBit12AndKeepsBit15) {
    Harness h;
    h.start();
    go_to_field(h, 6);
    h.press(' ');
    EXPECT_EQ(eepary[9], 0x9000u);
    h.press(' ');
    EXPECT_EQ(eepary[9], 0x8000u);
}

TEST(SpfCycle, SpaceOnOtherFieldsChangesNothing) {
    for (const int field : {1, 2, 3, 4, 9}) {
        SCOPED_TRACE(field);
        Harness h;
        h.start();
        go_to_field(h, field);
        const Snapshot before = snapshot(h);
        const data record = code;
        std::uint32_t staged[19];
        for (int k = 0; k < 19; ++k) staged[k] = eepary[k];
        h.press(' ');
        EXPECT_EQ(snapshot(h), before);
        EXPECT_TRUE(same_record(record, code));
        for (int k = 0; k < 19; ++k) EXPECT_EQ(eepary[k], staged[k]) << k;
        EXPECT_TRUE(cursor_on_field(h, field));
    }
}

}  // namespace
}  // namespace vx::test
