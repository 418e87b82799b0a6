// The read and write transactions against the simulated 93C46.
#include <gtest/gtest.h>

#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "tests/harness.h"
#include "tests/pager_fixture.h"

namespace vx::test {
namespace {

constexpr std::uint16_t signature_word = 0x3548;  // the signature with its bytes exchanged

// The image that a write of the start settings sends.
sim::Words start_image() {
    sim::Words w{};
    w[8] = 0x8000;
    w[9] = 0x5AA5;
    w[12] = 0x0931;
    w[13] = 0x1625;
    w[16] = 0x0078;
    w[17] = 0xFA73;
    w[19] = 0xAAAA;
    const std::uint16_t message[32] = {0x2020, 0x4C41, 0x4850, 0x4E41, 0x4D55, 0x5245, 0x4349, 0x2020,
                                       0x2020, 0x2D34, 0x494C, 0x454E, 0x5020, 0x4741, 0x5245, 0x2020,
                                       0x2020, 0x2020, 0x505B, 0x434F, 0x4153, 0x5D47, 0x2020, 0x2020,
                                       0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020, 0x2020};
    for (int k = 0; k < 32; ++k) w[22 + k] = message[k];
    w[54] = 0x0100;
    w[55] = 0x4D1C;
    w[56] = 0x8002;
    w[57] = signature_word;
    for (int k = 60; k < 64; ++k) w[k] = 0xFFFF;
    return w;
}

std::uint16_t checksum(const sim::Words& w) {
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    return static_cast<std::uint16_t>(sum);
}

// A pager last written by this program: addresses, options, 439.9875 MHz.
sim::Words written_image() {
    sim::Words w = start_image();
    w[0] = 0x8000 | (123456 >> 8);
    w[1] = (123456 & 0xFF) << 8;
    w[2] = 0x8000 | (2097151 >> 8);
    w[3] = 0xFF00;
    w[6] = 0x8000;
    w[7] = 0x0800;  // D = 8
    w[8] = 0x9000;  // antenna set 1
    w[12] = 0x0439;
    w[13] = 0x9875;
    w[16] = 0x8000 | 0x5000 | 0x48 | 0x20;  // Negative, Italian, 512 baud
    w[17] = checksum(w);
    w[22] = 0x4948;  // "HI"
    // N = (439987.5 - 21400) / 12.5 = 33487 = 0x082CF, R = 384
    w[54] = 0x0000;
    w[55] = 0xCF82;
    w[56] = 0x8001;
    w[18] = 0x1818;
    w[58] = 0x5858;
    w[59] = 0x5959;
    return w;
}

std::string status_text(const Harness& h) { return h.text(1, 20, 80); }
std::string pad(std::string s) {
    s.resize(80, ' ');
    return s;
}

TEST(Write, StartSettingsReachTheChip) {
    HarnessOptions o = with_pager();
    Harness h(o);
    h.start();
    h.extended(key::f1);
    EXPECT_EQ(status_text(h), pad("    Write OK! Press any key to continus"));
    EXPECT_EQ(h.attr(5, 20), 10);
    EXPECT_EQ(h.beeps(), 0u);
    const sim::Words expected = start_image();
    for (int k = 0; k < 64; ++k) EXPECT_EQ(chip(h).word(k), expected[k]) << "word " << k;
    EXPECT_TRUE(chip(h).faults().empty());
    EXPECT_FALSE(chip(h).write_enabled());
    h.press(key::enter);
    EXPECT_EQ(status_text(h), pad(""));
    EXPECT_EQ(h.cursor_x(), 29);
    EXPECT_EQ(h.cursor_y(), 4);
    EXPECT_EQ(N_Counter, 72781u);
    EXPECT_EQ(R_Counter, 640u);
}

// What row 20 shows while the exchange runs, seen from the port accesses.
class StatusRowDuringExchange final : public platform::PortObserver {
public:
    void on_out(std::uint16_t, std::uint8_t, std::uint64_t) override { look(); }
    void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override { look(); }
    const platform::CellScreen* screen = nullptr;
    std::vector<std::pair<std::string, int>> seen;  // text and colour, each change once

private:
    void look() {
        if (!screen) return;
        std::string row;
        for (int x = 1; x <= 80; ++x) row += static_cast<char>(screen->at(x, 20).ch);
        const int colour = screen->at(4, 20).attr;
        if (seen.empty() || seen.back().first != row || seen.back().second != colour) seen.push_back({row, colour});
    }
};

TEST(Transactions, AnnounceThemselvesInGreenWhileTheyRun) {
    for (const bool write : {true, false}) {
        StatusRowDuringExchange rows;
        HarnessOptions o = with_pager();
        o.observers = {&rows};
        Harness h(o);
        load(h, written_image());
        h.start();
        rows.screen = &h.screen();
        const unsigned presents = h.front().presents();
        h.extended(write ? key::f1 : key::f4);
        ASSERT_GE(rows.seen.size(), 2u);
        EXPECT_EQ(rows.seen[0].first, pad(""));  // the lock check shows nothing
        EXPECT_EQ(rows.seen[1].first, pad(write ? "   Write Start...  Please Wait !" : "   Read Start ...   Please Wait !"));
        EXPECT_EQ(rows.seen[1].second, 10);
        // Brought to the display at the exchange's first delay, and again at
        // the outcome's key wait.
        EXPECT_GE(h.front().presents(), presents + 2);
    }
}

TEST(Write, WordsNotBuiltGoOutAsTheLastReadFoundThem) {
    HarnessOptions o = with_pager();
    sim::Words words = written_image();
    words[19] = 0x1234;  // a read that is refused still fetched them
    Harness h(o);
    load(h, words);
    h.start();
    h.extended(key::f1);
    h.press(key::enter);
    EXPECT_EQ(chip(h).word(18), 0);
    EXPECT_EQ(chip(h).word(58), 0);
    chip(h).set_word(18, 0x1818);
    chip(h).set_word(58, 0x5858);
    chip(h).set_word(59, 0x5959);
    chip(h).set_word(19, 0x1234);
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read Error! Press any Key to Continus"));
    h.press(key::enter);
    h.extended(key::f1);
    h.press(key::enter);
    EXPECT_EQ(chip(h).word(18), 0x1818);
    EXPECT_EQ(chip(h).word(58), 0x5858);
    EXPECT_EQ(chip(h).word(59), 0x5959);
}

TEST(Write, ATimedOutPollIsAnErrorEvenWhenWordSeventeenReadsRight) {
    HarnessOptions o = with_pager(20000);
    Harness h(o);
    load(h, start_image());  // word 17 already holds the checksum to come
    h.start();
    const auto beeps = h.beeps();
    h.extended(key::f1);
    EXPECT_EQ(status_text(h), pad("    Write Error! Press any key to continus"));
    EXPECT_EQ(h.attr(5, 20), 9);
    EXPECT_EQ(h.beeps(), beeps + 1);
    EXPECT_EQ(write_timeout, 1);
    EXPECT_EQ(write_check, 0xFA73u);
}

TEST(Write, NoPagerIsAnError) {
    HarnessOptions o;  // the ID writer without a pager: DO floats high
    Harness h(o);
    h.start();
    h.extended(key::f1);
    EXPECT_EQ(status_text(h), pad("    Write Error! Press any key to continus"));
    h.press(key::enter);
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read Error! Press any Key to Continus"));
}

TEST(Read, AcceptedImageIsShownAndLoaded) {
    HarnessOptions o = with_pager();
    Harness h(o);
    load(h, written_image());
    h.start();
    const auto beeps = h.beeps();
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read OK ! Press any Key to Continus"));
    EXPECT_EQ(h.attr(4, 20), 10);
    EXPECT_EQ(h.beeps(), beeps);
    EXPECT_EQ(code.addressA, 123456u);
    EXPECT_EQ(code.addressB, 2097151u);
    EXPECT_EQ(code.addressC, 0u);
    EXPECT_EQ(code.addressD, 8u);
    EXPECT_EQ(eepary[9], 0x9000u);
    EXPECT_EQ(eepary[17], 0x8000u | 0x5000 | 0x68);
    EXPECT_EQ(eepary[18], written_image()[17]);
    EXPECT_EQ(code.language, 5);
    // The option states follow the bits read.
    EXPECT_EQ(code.baud_rate, 0x20);
    EXPECT_EQ(code.beep_tone & 1, 1);
    EXPECT_EQ(code.polarity, 0x80);
    EXPECT_EQ(code.message[0][0], 'H');
    EXPECT_EQ(code.message[0][1], 'I');
    const std::int16_t digits[9] = {4, 3, 9, 46, 9, 8, 7, 5, 0};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(valuex[0][k], digits[k]) << k;
    // The frequency and the counters follow the pager.
    EXPECT_FLOAT_EQ(Frequncy, 439987.5f);
    EXPECT_EQ(N_Counter, 33487u);
    EXPECT_EQ(R_Counter, 384u);

    EXPECT_EQ(h.text(29, 4, 13), "123456       ");
    EXPECT_EQ(h.text(61, 4, 9), "2097151  ");
    EXPECT_EQ(h.text(29, 8, 5), "512  ");
    EXPECT_EQ(h.text(63, 8, 1), "1");
    EXPECT_EQ(h.text(29, 9, 8), "Negative");
    EXPECT_EQ(h.text(63, 9, 9), "Italian  ");
    EXPECT_EQ(h.text(29, 10, 13), "439.98750 MHz");
    EXPECT_EQ(h.text(31, 14, 16), "HIALPHANUMERIC  ");
    EXPECT_EQ(h.attr(29, 4), 10);
    EXPECT_EQ(h.attr(31, 14), 10);
    EXPECT_EQ(h.attr(29, 8), 7);
    EXPECT_EQ(h.attr(29, 10), 7);
    h.press(key::enter);
    EXPECT_EQ(status_text(h), pad(""));
    EXPECT_EQ(h.cursor_x(), 29);
    EXPECT_EQ(h.cursor_y(), 4);
    EXPECT_TRUE(chip(h).faults().empty());
}

struct Refusal {
    const char* name;
    int word;
    std::uint16_t value;
    const char* text;
    int colour;
    bool beep;
    bool loaded;
    friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class ReadOutcome : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReadOutcome, MessageColourBeepAndSettings) {
    const Refusal& r = GetParam();
    HarnessOptions o = with_pager();
    sim::Words words = written_image();
    words[r.word] = r.value;
    Harness h(o);
    load(h, words);
    h.start();
    const auto beeps = h.beeps();
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad(r.text));
    EXPECT_EQ(h.attr(4, 20), r.colour);
    EXPECT_EQ(h.beeps(), beeps + (r.beep ? 1 : 0));
    EXPECT_EQ(code.addressA, r.loaded ? 123456u : 0u);
    EXPECT_EQ(eepary[17], r.loaded ? 0x8000u | 0x5000 | 0x68 : 0x78u);
    EXPECT_EQ(h.text(29, 4, 7), r.loaded ? "123456 " : "0      ");
    EXPECT_EQ(code.message[0][0], r.loaded ? 'H' : ' ');
    EXPECT_EQ(valuex[0][0], r.loaded ? 4 : 9);
    EXPECT_EQ(code.language, r.loaded ? 5 : 0);
    EXPECT_EQ(code.baud_rate, r.loaded ? 0x20 : 0x30);
    EXPECT_EQ(code.polarity, r.loaded ? 0x80 : 0);
    EXPECT_FLOAT_EQ(Frequncy, r.loaded ? 439987.5f : 931162.5f);
    EXPECT_EQ(N_Counter, r.loaded ? 33487u : 0u);
    EXPECT_EQ(R_Counter, r.loaded ? 384u : 0u);
    // Every fetched word is in the image, also for a refused one.
    EXPECT_EQ(eeprom1[58 - 22], 0x5858u);
    h.press(key::space);  // any key closes the message
    EXPECT_EQ(status_text(h), pad(""));
}

INSTANTIATE_TEST_SUITE_P(
    Images, ReadOutcome,
    ::testing::Values(
        Refusal{"marker", 19, 0x5AA4, "   Read Error! Press any Key to Continus", 9, true, false},
        Refusal{"marker_before_signature", 19, 0x0000, "   Read Error! Press any Key to Continus", 9, true, false},
        Refusal{"signature", 57, 0x4835, "   Verify Error ! Press any Key to Continus", 10, false, false},
        Refusal{"checksum", 17, 0x0000, "   Read OK ! Checksum Error ! Press any Key to Continus", 9, true, true},
        // Bits 0 to 7 of an address low part are no part of the address, but the
        // checksum covers them.
        Refusal{"changed_unused_bits", 1, 0x4001, "   Read OK ! Checksum Error ! Press any Key to Continus", 9, true,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Read, ErasedPagerIsAMarkerRefusal) {
    HarnessOptions o = with_pager();
    Harness h(o);
    h.start();
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read Error! Press any Key to Continus"));
}

TEST(Read, AnExtendedKeyClosesTheMessageWhole) {
    HarnessOptions o = with_pager();
    Harness h(o);
    load(h, written_image());
    h.start();
    h.extended(key::f4);
    h.extended(key::down);  // both bytes are the one key
    EXPECT_EQ(h.cursor_x(), 29);
    EXPECT_EQ(h.cursor_y(), 4);
}

TEST(RoundTrip, AReadThenAWriteGivesBackEverySixtyWords) {
    HarnessOptions o = with_pager();
    Harness h(o);
    load(h, written_image());
    h.start();
    h.extended(key::f4);
    h.press(key::enter);
    for (int k = 0; k < 64; ++k) chip(h).set_word(k, 0xFFFF);
    h.extended(key::f1);
    EXPECT_EQ(status_text(h), pad("    Write OK! Press any key to continus"));
    const sim::Words expected = written_image();
    for (int k = 0; k < 60; ++k) EXPECT_EQ(chip(h).word(k), expected[k]) << "word " << k;
    EXPECT_TRUE(chip(h).faults().empty());
}

TEST(RoundTrip, AWriteThenAReadGivesBackTheSettings) {
    HarnessOptions o = with_pager();
    Harness h(o);
    h.start();
    code.addressA = 7;
    code.addressD = 1000000;
    eepary[17] = 0x3048 | 0x10;
    code.message[3][15] = 0xB0;
    valuex[0][0] = 1;
    h.extended(key::f1);
    h.press(key::enter);
    EXPECT_EQ(chip(h).word(0), 0x0000);  // 7 is written without bit 15
    EXPECT_EQ(chip(h).word(1), 0x0700);
    code.addressA = 0;
    code.addressD = 0;
    eepary[17] = 0x78;
    code.message[3][15] = ' ';
    valuex[0][0] = 9;
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read OK ! Press any Key to Continus"));
    EXPECT_EQ(code.addressA, 7u);
    EXPECT_EQ(code.addressD, 1000000u);
    EXPECT_EQ(eepary[17], 0x3058u);
    EXPECT_EQ(code.language, 3);
    EXPECT_EQ(code.message[3][15], 0xB0u);
    EXPECT_EQ(valuex[0][0], 1);
}

TEST(Image, AddressEncodings) {
    struct Case {
        std::uint32_t address, high, low;
    };
    for (const Case c : {Case{0, 0x0000, 0x0000}, Case{7, 0x0000, 0x0700}, Case{8, 0x8000, 0x0800},
                         Case{256, 0x8001, 0x0000}, Case{2097151, 0x9FFF, 0xFF00}, Case{123456, 0x81E2, 0x4000}}) {
        EXPECT_EQ(address_high(c.address), c.high) << c.address;
        EXPECT_EQ(address_low(c.address), c.low) << c.address;
        EXPECT_EQ(address_of(c.high, c.low), c.address);
    }
    // Bit 15 and the low byte of the low part are not part of the address.
    EXPECT_EQ(address_of(0x8001, 0x00FF), 256u);
}

TEST(Image, FrequencyDigitsAndTheirWords) {
    Harness h;
    h.start();
    valuex[0][2] = 46;
    pack_image();
    EXPECT_EQ(image_word(12), 0x093Eu);
    image_word(12) |= 0xF000;
    unpack_image();
    EXPECT_EQ(valuex[0][0], 9);
    EXPECT_EQ(valuex[0][1], 3);
    EXPECT_EQ(valuex[0][2], 14);
}

TEST(Editor, F1WritesTheTextTypedSoFarAndF4ReplacesIt) {
    HarnessOptions o = with_pager();
    Harness h(o);
    h.start();
    h.press(10);  // Ctrl+J: the greeting editor
    h.type("HI");
    h.extended(key::f1);
    EXPECT_EQ(status_text(h), pad("    Write OK! Press any key to continus"));
    h.press(key::enter);
    EXPECT_EQ(chip(h).word(22), 0x4948);
    EXPECT_EQ(h.cursor_x(), 29);  // field (a) after the transaction
    EXPECT_EQ(h.cursor_y(), 4);
    chip(h).set_word(22, 0x4B4F);  // "OK" now in the pager
    h.press(10);
    h.extended(key::f4);
    EXPECT_EQ(status_text(h), pad("   Read OK ! Press any Key to Continus"));
    EXPECT_EQ(code.message[0][0], 'O');
    EXPECT_EQ(h.text(31, 14, 16), "OKALPHANUMERIC  ");
    h.press(key::enter);
    EXPECT_EQ(h.cursor_x(), 29);
}

TEST(Write, F1AndF4OnAnyFieldLeadBackToFieldA) {
    for (const int field : {3, 6, 9}) {
        HarnessOptions o = with_pager();
        Harness h(o);
        h.start();
        h.press(field);
        h.extended(field == 6 ? key::f4 : key::f1);
        h.press(key::enter);
        EXPECT_EQ(h.cursor_x(), 29) << field;
        EXPECT_EQ(h.cursor_y(), 4) << field;
    }
}

// Words 54 to 56 come from the counters: those of the start frequency while
// the frequency is 931162.5 (typed back in too), else those the last entry
// computed, out of range or not.
TEST(Write, CountersFollowTheFrequency) {
    struct Case {
        const char* typed;
        std::uint16_t w54, w55, w56;
    };
    for (const Case c : {Case{"931.16250", 0x0100, 0x4D1C, 0x8002}, Case{"439.9875\r", 0x0000, 0xCF82, 0x8001},
                         Case{"000.0000\r", 0x0F00, 0x50F9, 0x8001}}) {
        HarnessOptions o = with_pager();
        Harness h(o);
        h.start();
        h.press(9);  // Tab: field (i)
        h.type(c.typed);
        h.press(key::tab);  // leave the greeting editor
        h.extended(key::f1);
        EXPECT_EQ(chip(h).word(54), c.w54) << c.typed;
        EXPECT_EQ(chip(h).word(55), c.w55) << c.typed;
        EXPECT_EQ(chip(h).word(56), c.w56) << c.typed;
    }
}

// After a read the addresses and the greeting stand in colour 10; what the
// editors write afterwards keeps to their rules: console writes take the
// current colour 7, formatted prints the colour of the cell.
TEST(Read, EditorsWriteIntoTheColoursTheReadLeft) {
    HarnessOptions o = with_pager();
    Harness h(o);
    load(h, written_image());
    h.start();
    h.extended(key::f4);
    h.press(key::enter);
    h.press('8');  // address (a): its first digit printed over colour 10
    EXPECT_EQ(h.attr(29, 4), 10);
    EXPECT_EQ(h.attr(30, 4), 7);  // blanked by console writes in colour 7
    h.press(key::enter);
    h.press(10);
    h.type("X");  // the greeting editor writes in the current colour
    EXPECT_EQ(h.attr(31, 14), 7);
    EXPECT_EQ(h.attr(32, 14), 10);
}

// The option states follow the bits read, so that the next Space steps on
// from what the screen shows; no baud bits leave the baud state alone, and
// the other bits of beep_tone are kept.
TEST(Read, OptionStatesFollowTheBitsRead) {
    struct Case {
        std::uint16_t w8, w16;
        std::uint8_t beep_before;
        std::uint8_t baud, beep, polarity;
        const char* next_baud_text;
    };
    for (const Case c : {Case{0x8000, 0x0048, 0x06, 0x30, 0x06, 0x00, "2400"},
                         Case{0x9000, 0x8018, 0x00, 0x10, 0x01, 0x80, "512 "},
                         Case{0x8000, 0x0068, 0x01, 0x20, 0x00, 0x00, "1200"}}) {
        HarnessOptions o = with_pager();
        Harness h(o);
        sim::Words w = written_image();
        w[8] = c.w8;
        w[16] = c.w16;
        w[17] = checksum(w);
        load(h, w);
        h.start();
        code.beep_tone = c.beep_before;
        h.extended(key::f4);
        ASSERT_EQ(status_text(h), pad("   Read OK ! Press any Key to Continus"));
        h.press(key::enter);
        EXPECT_EQ(code.baud_rate, c.baud) << std::hex << c.w16;
        EXPECT_EQ(code.beep_tone, c.beep) << std::hex << c.w8;
        EXPECT_EQ(code.polarity, c.polarity) << std::hex << c.w16;
        h.press(5);  // Ctrl+E: field (e)
        h.press(key::space);
        EXPECT_EQ(h.text(29, 8, 4), c.next_baud_text);
    }
}

}  // namespace
}  // namespace vx::test
