// A noisy link on the screen: one bit misread, at a place chosen, in the lock
// words or in the words that F1 sends back unseen, must never open a locked
// pager, write anything after a lock check it cannot trust, or change a
// carried word for good.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "sim/bench_config.h"
#include "tests/harness.h"
#include "tests/noisy_runs.h"
#include "tests/pager_fixture.h"
#include "tests/wire.h"

namespace vx::test {
namespace {

// Every READ puts 17 driven levels on DO: the dummy 0, then bit 15 down to
// bit 0. The n-th level of a run (from 1), for bit b of the READ counted
// from 0 in the run's order.
constexpr unsigned long level_of(int read, int bit) { return 17ul * read + 1 + (16 - bit); }
// The lock check reads words 19, 20, 21 and again 19, 20, 21; F4 then reads
// words 0 to 59, and 18, 58 and 59 three times more each on a clean link:
// 75 READs.
constexpr int f4_reads = 6 + 60 + 9;

constexpr std::uint32_t code_value = 4711;


HarnessOptions misreading(const std::string& levels) {
    HarnessOptions o = with_pager();
    o.system.unlock_code = code_value;
    EXPECT_FALSE(sim::parse_faults(levels.empty() ? "" : "misread=" + levels, o.sim->faults));
    return o;
}

std::string at(unsigned long level) { return std::to_string(level); }

struct LockCase {
    const char* name;
    std::uint16_t word19;
    std::string misread;
    bool f1;
    // what the transaction comes to
    verdict expected;
    const char* row20;  // nullptr: the silent lock wait, nothing shown
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockReadTwice : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockReadTwice, NothingWrittenUnlessBothReadsAgreeAndNeitherIsTheMarker) {
    const LockCase& c = GetParam();
    Harness h(misreading(c.misread));
    sim::Words words = written_pager();
    words[19] = c.word19;
    load(h, words);
    h.start();
    h.clear_log();
    const auto beeps = h.beeps();
    h.extended(c.f1 ? key::f1 : key::f4);
    const Wire wire = read_wire(h.log());
    if (!c.row20) {
        // The lock handling's silent wait: a plain key ends it with nothing done.
        EXPECT_EQ(h.text(20), std::string(80, ' '));
        h.press(key::enter);
        EXPECT_EQ(outcome, verdict::locked);
        EXPECT_EQ(wire.cs_rises.size(), 6u);
    } else {
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(h.text(1, 20, 42).substr(0, std::string(c.row20).size()), c.row20);
        h.press(key::enter);
    }
    if (c.expected == verdict::write_unsure || c.expected == verdict::read_unsure) {
        EXPECT_EQ(wire.cs_rises.size(), 6u) << "the lock words twice, and not even EWEN after them";
        EXPECT_EQ(h.attr(4, 20), 0x09) << "an error's colour";
        EXPECT_EQ(h.beeps(), beeps + 1);
    }
    for (int n = 0; n < 64; ++n) EXPECT_EQ(chip(h).word(n), words[n]) << n;
}

INSTANTIATE_TEST_SUITE_P(
    NoisyLockCheck, LockReadTwice,
    ::testing::Values(
        // The image marker with bit 0 of its first read flipped, or of its second.
        LockCase{"F1, first read misread", 0xAAAA, at(level_of(0, 0)), true, verdict::write_unsure,
                 "    Write Error! Press any key to continus"},
        LockCase{"F1, second read misread", 0xAAAA, at(level_of(3, 0)), true, verdict::write_unsure,
                 "    Write Error! Press any key to continus"},
        LockCase{"F4, first read misread", 0xAAAA, at(level_of(0, 0)), false, verdict::read_unsure,
                 "   Read Error! Press any Key to Continus"},
        // Word 19 of a locked pager read once as 0x5AA1 (bit 2), once as the
        // marker: still locked.
        LockCase{"F1 on a locked pager, first read misread", 0x5AA5, at(level_of(0, 2)), true, verdict::locked,
                 nullptr},
        LockCase{"F1 on a locked pager, second read misread", 0x5AA5, at(level_of(3, 2)), true, verdict::locked,
                 nullptr},
        LockCase{"F4 on a locked pager, first read misread", 0x5AA5, at(level_of(0, 2)), false, verdict::locked,
                 nullptr},
        // The same bits misread in both reads: both agree on a word near the
        // marker, which F1 takes for the marker and F4 refuses as no image.
        LockCase{"F1 on a locked pager, bit 2 misread in both reads", 0x5AA5,
                 at(level_of(0, 2)) + "/" + at(level_of(3, 2)), true, verdict::locked, nullptr},
        LockCase{"F1 on a locked pager, bits 0 and 15 misread in both reads", 0x5AA5,
                 at(level_of(0, 0)) + "/" + at(level_of(0, 15)) + "/" + at(level_of(3, 0)) + "/" + at(level_of(3, 15)),
                 true, verdict::locked, nullptr},
        LockCase{"F4 on a locked pager, bit 2 misread in both reads", 0x5AA5,
                 at(level_of(0, 2)) + "/" + at(level_of(3, 2)), false, verdict::marker_refused,
                 "   Read Error! Press any Key to Continus"},
        // A flip in word 20 does not stand in the way.
        LockCase{"F4, word 20 misread", 0xAAAA, at(level_of(1, 0)), false, verdict::read_ok,
                 "   Read OK ! Press any Key to Continus"}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// F4 then F1: a carried word goes back into the pager only as four reads of
// it in a row agreed on it; a word that does not come to four in a row
// within eight reads is a read error, which keeps the settings and the
// carried words of the read before.
TEST(CarriedWords, KeptOnlyFromFourReadsInARow) {
    struct Case {
        const char* name;
        std::vector<int> misread;  // READs of the F4 (from 0) whose bit 2 is misread
        bool read_before;          // a good F4 before the noisy one
        bool refused;
    };
    // Word 18 is read at 24 among the sixty and again at 66 to 72 when it
    // needs it all; word 58 at 64 and from 69 after a clean 18; word 59 at
    // 65 and from 72 after clean 18 and 58.
    const Case cases[] = {
        {"word 59 first read, no read before", {65}, false, false},
        {"word 58 second read, a good read before", {69}, true, false},
        {"word 59 fourth and eighth read, no read before", {74, 78}, false, true},
        {"word 18 fourth and eighth read, a good read before", {68, 72}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.read_before ? f4_reads : 0;
        std::string levels;
        // Bit 2: 0x9ABC reads 0x9AB8, 0x5858 reads 0x585C, 0x1818 reads 0x181C.
        for (int read : c.misread) levels += (levels.empty() ? "" : "/") + at(level_of(before + read, 2));
        Harness h(misreading(levels));
        load(h, written_pager());
        h.start();
        if (c.read_before) {
            h.extended(key::f4);
            ASSERT_EQ(outcome, verdict::read_ok);
            h.press(key::enter);
        }
        code.addressA = 4242;  // an edit that only an accepted read replaces
        h.extended(key::f4);
        EXPECT_EQ(outcome, c.refused ? verdict::read_unsure : verdict::read_ok);
        EXPECT_EQ(h.text(20).substr(0, 40), c.refused ? "   Read Error! Press any Key to Continus"
                                                      : "   Read OK ! Press any Key to Continus  ");
        h.press(key::enter);
        EXPECT_EQ(code.addressA == 4242u, c.refused);
        h.extended(key::f1);
        EXPECT_EQ(outcome, verdict::write_ok);
        h.press(key::enter);
        for (int w : carried_words)
            EXPECT_EQ(chip(h).word(w), c.refused && !c.read_before ? 0 : written_pager()[w]) << "word " << w;
    }
}

// Word 18's reads after the sixty misread in the dummy and in every 0 bit:
// four reads of 0xFFFF with a dummy 1, DO left high as by a pager taken
// off the clip. They agree, and must not be kept.
TEST(CarriedWords, ReadsOfAFloatingDoAreNoChip) {
    const std::uint16_t word18 = written_pager()[18];
    for (const bool read_before : {false, true}) {
        SCOPED_TRACE(read_before ? "a good read before" : "no read before");
        const int before = read_before ? f4_reads : 0;
        std::string levels;
        for (int read = 66; read < 70; ++read)
            for (int bit = 16; bit >= 0; --bit)
                if (bit == 16 || !(word18 >> bit & 1))
                    levels += (levels.empty() ? "" : "/") + at(level_of(before + read, bit));
        Harness h(misreading(levels));
        load(h, written_pager());
        h.start();
        if (read_before) {
            h.extended(key::f4);
            ASSERT_EQ(outcome, verdict::read_ok);
            h.press(key::enter);
        }
        code.addressA = 4242;
        h.extended(key::f4);
        EXPECT_EQ(outcome, verdict::read_no_chip);
        h.press(key::enter);
        EXPECT_EQ(code.addressA, 4242u);
        for (int w : carried_words)
            EXPECT_EQ(image_word(w) & 0xFFFF, read_before ? written_pager()[w] : 0u) << "word " << w;
        // Whether F1 writes now or finds no chip, the pager keeps its own.
        h.extended(key::f1);
        h.press(key::enter);
        for (int w : carried_words) EXPECT_EQ(chip(h).word(w), written_pager()[w]) << "word " << w;
    }
}

TEST(CarriedWords, AGoodReadCarriesThemAsThePagerHoldsThem) {
    Harness h(misreading(""));
    load(h, written_pager());
    h.start();
    h.extended(key::f4);
    EXPECT_EQ(outcome, verdict::read_ok);
    h.press(key::enter);
    h.extended(key::f1);
    h.press(key::enter);
    for (int w : carried_words) EXPECT_EQ(chip(h).word(w), written_pager()[w]) << "word " << w;
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

const char* name_of(verdict v) {
    switch (v) {
    case verdict::none: return "none";
    case verdict::read_ok: return "read_ok";
    case verdict::read_checksum: return "read_checksum";
    case verdict::marker_refused: return "marker_refused";
    case verdict::signature_refused: return "signature_refused";
    case verdict::write_ok: return "write_ok";
    case verdict::checksum_differs: return "checksum_differs";
    case verdict::poll_ran_out: return "poll_ran_out";
    case verdict::verify_differs: return "verify_differs";
    case verdict::read_no_chip: return "read_no_chip";
    case verdict::read_unsure: return "read_unsure";
    case verdict::write_unsure: return "write_unsure";
    case verdict::write_no_chip: return "write_no_chip";
    case verdict::locked: return "locked";
    case verdict::code_refused: return "code_refused";
    }
    return "?";
}

// F4 then F1 on a bench whose DO flips at rates that worn jigs reach: the
// carried words never change for good, a locked pager is never written,
// whatever the outcomes. The figures go to the test's output.
TEST(NoisyBench, F4ThenF1KeepsTheCarriedWordsAndTheLock) {
    for (const char* rate : {"0.0001", "0.001"}) {
        for (const bool is_locked : {false, true}) {
            std::map<std::string, int> seen;
            for (int seed = 1; seed <= 40; ++seed) {
                HarnessOptions o = with_pager();
                ASSERT_FALSE(sim::parse_faults(std::string("flip=") + rate + ":" + std::to_string(seed), o.sim->faults));
                Harness h(o);
                sim::Words words = written_pager();
                if (is_locked) words[19] = 0x5AA5;
                load(h, words);
                h.start();
                h.extended(key::f4);
                h.press(key::enter);
                const verdict read = outcome;
                h.extended(key::f1);
                h.press(key::enter);
                const verdict write = outcome;
                ++seen[std::string(name_of(read)) + "/" + name_of(write)];
                SCOPED_TRACE(std::string("flip ") + rate + " seed " + std::to_string(seed));
                if (is_locked) {
                    for (int n = 0; n < 64; ++n) EXPECT_EQ(chip(h).word(n), words[n]) << n;
                } else {
                    for (int w : carried_words)
                        EXPECT_EQ(chip(h).word(w), read == verdict::read_ok || read == verdict::read_checksum ||
                                                           read == verdict::marker_refused ||
                                                           read == verdict::signature_refused
                                                       ? words[w]
                                                       : 0)
                            << "word " << w;
                }
            }
            std::string figures;
            for (const auto& [k, n] : seen) figures += " " + k + ":" + std::to_string(n);
            std::printf("flip %s, %s pager, 40 runs, F4/F1 verdicts:%s\n", rate, is_locked ? "locked" : "open",
                        figures.c_str());
        }
    }
}

}  // namespace
}  // namespace vx::test
