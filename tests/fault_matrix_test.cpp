// The bench's faults, one row each: from a pager image file that differs
// from the new image in every word, F1 and then F4, on the virtual clock.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"

namespace vx::test {
namespace {

constexpr const char* write_ok = "    Write OK! Press any key to continus";
constexpr const char* write_error = "    Write Error! Press any key to continus";
constexpr const char* read_ok = "   Read OK ! Press any Key to Continus";
constexpr const char* read_error = "   Read Error! Press any Key to Continus";
constexpr const char* verify_error = "   Verify Error ! Press any Key to Continus";

// The image that F1 sends with the start settings.
sim::Words new_image() {
    sim::Words w{};
    w[8] = 0x8000, w[9] = 0x5AA5, w[12] = 0x0931, w[13] = 0x1625, w[16] = 0x0078, w[17] = 0xFA73, w[19] = 0xAAAA;
    const char* text = "  ALPHANUMERIC    4-LINE PAGER      [POCSAG]    ";
    for (int k = 0; k < 32; ++k) {
        const int c0 = k < 24 ? text[2 * k] : ' ', c1 = k < 24 ? text[2 * k + 1] : ' ';
        w[22 + k] = static_cast<std::uint16_t>(c0 | c1 << 8);
    }
    w[54] = 0x0100, w[55] = 0x4D1C, w[56] = 0x8002, w[57] = 0x3548;
    return w;
}

sim::Words old_image() {
    sim::Words w = new_image();
    for (auto& v : w) v = static_cast<std::uint16_t>(~v);
    return w;
}

void write_file(const std::string& path, const sim::Words& w) {
    std::ofstream out(path, std::ios::binary);
    for (const std::uint16_t v : w) out << static_cast<char>(v >> 8) << static_cast<char>(v & 0xFF);
}

sim::Words read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), 128u);
    sim::Words w{};
    for (std::size_t n = 0; n < 64 && 2 * n + 1 < bytes.size(); ++n)
        w[n] = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * n]) << 8 | static_cast<unsigned char>(bytes[2 * n + 1]));
    return w;
}

struct Row {
    const char* name;
    const char* faults;
    unsigned twp_us;
    bool no_pager;
    bool full;
    const char* write_says;
    const char* read_says;
    int new_words;  // words 0 to new_words - 1 hold the new image, the rest the old
    int write_enabled = -1;  // the chip's write enable after F1, where it tells: EWDS sent or not
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class FaultMatrix : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, MessagesSettingsChipAndFile) {
    const Row& r = GetParam();
    ScratchDir dir;
    const std::string file = dir.file("pager.img");
    write_file(file, old_image());
    sim::PagerConfig s;
    s.twp_us = r.twp_us;
    s.pager_none = r.no_pager;
    if (!r.no_pager) s.pager_path = file;
    ASSERT_FALSE(sim::parse_faults(r.faults, s.faults));
    HarnessOptions o;
    o.sim = s;
    o.system.verify_full = r.full;
    Harness h(o);
    h.start();

    auto expect_message = [&](const char* text) {
        const bool error = text == write_error || text == read_error;
        std::string row = h.text(20);
        EXPECT_EQ(row.substr(0, std::string(text).size() + 1), std::string(text) + " ") << r.name;
        EXPECT_EQ(h.attr(4, 20), error || text == std::string("   Read OK ! Checksum Error ! Press any Key to Continus") ? 9 : 10);
    };
    auto beeps = h.beeps();
    h.extended(key::f1);
    expect_message(r.write_says);
    EXPECT_EQ(h.beeps(), beeps + (r.write_says == write_error ? 1 : 0));
    if (std::string(r.faults) == "do=1") {
        EXPECT_EQ(no_chip, 1);
        EXPECT_EQ(write_check, 0u) << "no word read back: the write stopped at the lock check";
    }
    h.press(key::enter);

    if (sim::Eeprom93C46* chip = h.pager()->eeprom()) {
        if (r.write_enabled >= 0) {
            EXPECT_EQ(chip->write_enabled(), r.write_enabled == 1) << "EWDS";
        }
        const sim::Words now = chip->words(), fresh = new_image(), old = old_image();
        for (int n = 0; n < 60; ++n) EXPECT_EQ(now[n], n < r.new_words ? fresh[n] : old[n]) << r.name << " word " << n;
        for (int n = 60; n < 64; ++n) EXPECT_EQ(now[n], old[n]);
        EXPECT_EQ(read_file(file), now) << "the file holds what the chip holds";
        for (const sim::ProtocolFault& f : chip->faults())
            EXPECT_EQ(f.kind, sim::ProtocolFault::Kind::write_disabled) << f.what;
    }

    // Settings that differ from the pager's, so a read that loads shows.
    code.addressA = 99;
    eepary[17] = 0x3078;
    code.language = 3;
    beeps = h.beeps();
    h.extended(key::f4);
    expect_message(r.read_says);
    EXPECT_EQ(h.beeps(), beeps + (r.read_says == read_error ? 1 : 0));
    const bool loaded = r.read_says == read_ok;
    EXPECT_EQ(code.addressA, loaded ? 0u : 99u);
    EXPECT_EQ(code.language, loaded ? 0 : 3);
    EXPECT_EQ(eepary[17], loaded ? 0x78u : 0x3078u);
    h.press(key::enter);
    EXPECT_EQ(h.text(20), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(
    Bench, FaultMatrix,
    ::testing::Values(
        Row{"no_pager", "", 3000, true, false, write_error, read_error, 0},
        // DO held low: word 0 is stored, its poll runs out, no EWDS.
        Row{"do_0", "do=0", 3000, false, false, write_error, read_error, 1, 1},
        // DO held high: the lock check's dummy bits read 1, as with no chip
        // at all; nothing is written, and EWEN is never sent.
        Row{"do_1", "do=1", 3000, false, false, write_error, read_error, 0, 0},
        Row{"slow_cycle", "", 20000, false, false, write_error, read_error, 1},
        Row{"cycle_9ms", "", 9000, false, false, write_ok, read_ok, 60, 0},
        Row{"cycle_9ms_full", "", 9000, false, true, write_ok, read_ok, 60},
        Row{"unplug_10", "unplug=10", 3000, false, false, write_error, read_error, 10},
        Row{"unplug_10_full", "unplug=10", 3000, false, true, write_error, read_error, 10},
        Row{"unplug_30", "unplug=30", 3000, false, false, write_error, read_error, 30},
        Row{"unplug_30_full", "unplug=30", 3000, false, true, write_error, read_error, 30},
        Row{"glitch_10", "glitch=10", 3000, false, false, write_error, read_error, 10},
        Row{"glitch_10_full", "glitch=10", 3000, false, true, write_error, read_error, 10},
        // The limit of the checksum: word 17 came through, words 30 on did not.
        Row{"glitch_30", "glitch=30", 3000, false, false, write_ok, verify_error, 30},
        Row{"glitch_30_full", "glitch=30", 3000, false, true, write_error, verify_error, 30},
        // Only the last word missing: the checksum cannot tell, a full verify can.
        Row{"glitch_59", "glitch=59", 3000, false, false, write_ok, read_ok, 59},
        Row{"glitch_59_full", "glitch=59", 3000, false, true, write_error, read_ok, 59}),
    [](const auto& info) { return std::string(info.param.name); });

// A data-out line that flips now and then: whatever happens, every outcome is
// one of the program's messages, and a read whose checked words took a
// flipped bit never ends in the plain Read OK.
TEST(FaultMatrix, FlippedBitsNeverPassAsAGoodRead) {
    const char* outcomes[] = {write_ok, write_error, read_ok, read_error, verify_error,
                              "   Read OK ! Checksum Error ! Press any Key to Continus"};
    int plain_ok = 0, caught = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        sim::PagerConfig s;
        s.faults.flip_rate = 0.001;
        s.faults.flip_seed = seed;
        HarnessOptions o;
        o.sim = s;
        Harness h(o);
        h.start();
        h.pager()->eeprom()->clear_faults();
        for (int n = 0; n < 64; ++n) h.pager()->eeprom()->set_word(n, new_image()[n]);
        for (int round = 0; round < 2; ++round) {
            const bool f1 = round == 0;
            h.extended(f1 ? key::f1 : key::f4);
            const std::string row = h.text(20);
            bool known = false;
            for (const char* text : outcomes) known |= row.rfind(text, 0) == 0;
            EXPECT_TRUE(known) << "seed " << seed << ": '" << row << "'";
            if (!f1 && row.rfind(read_ok, 0) == 0) {
                ++plain_ok;
                // What was read is what the chip holds in every checked word.
                for (int w : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 57})
                    EXPECT_EQ(image_word(w) & 0xFFFF, h.pager()->eeprom()->word(w)) << "seed " << seed << " word " << w;
            } else if (!f1) {
                ++caught;
            }
            h.press(key::enter);
        }
    }
    // Both kinds of read happened, so the check on the plain ones ran.
    EXPECT_GT(plain_ok, 0);
    EXPECT_GT(caught, 0);
}

// A full verify runs only after a write that went through: after a poll ran
// out the wire carries nothing more than the read-back of word 17.
TEST(FullVerify, NotAfterAFailedWrite) {
    sim::PagerConfig s;
    ASSERT_FALSE(sim::parse_faults("do=0", s.faults));
    HarnessOptions o;
    o.sim = s;
    o.system.verify_full = true;
    Harness h(o);
    h.start();
    h.clear_log();
    h.extended(key::f1);
    int cs_pulses = 0;
    std::uint8_t level = 0x72;
    for (const Access& a : h.log())
        if (a.write && a.port == 0x378) {
            if ((a.value & 0x04) && !(level & 0x04)) ++cs_pulses;
            level = a.value;
        }
    // The lock check's six reads, EWEN, word 0 and its poll, the read-back.
    EXPECT_EQ(cs_pulses, 6 + 1 + 2 + 1);
}

}  // namespace
}  // namespace vx::test
