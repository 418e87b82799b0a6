// The fuzz session's checks over the fixed corpus and a seeded stream of
// generated keys, in every build (the sanitizer build included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "tests/fuzz/session.h"

namespace vx::fuzz {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Corpus inputs that stand for a case: the outcomes each must reach, so that
// the case stays reached when the program changes.
struct Reached {
    const char* input;
    Seen seen;
    unsigned long count;
};
constexpr Reached reached[] = {
    {"locked_unlock_write_read", Seen::write_ok, 1},  // the unlock path
    {"locked_unlock_write_read", Seen::read_ok, 1},
    {"sound_10ms_checksum", Seen::write_ok, 1},  // the slowest chip still fits the poll
    {"sound_10ms_checksum", Seen::read_ok, 1},
    {"sound_10ms_full", Seen::write_ok, 1},
    {"sound_10ms_full", Seen::read_ok, 1},
    {"written_read_write_read_checksum", Seen::read_ok, 2},  // words 18, 58 and 59 carried
    {"written_read_write_read_checksum", Seen::write_ok, 1},
    // A noisy DO once ended a poll early on a slow chip with one flip to
    // ready; ready is two reads in a row now, and the write goes through.
    {"flip_6ms_full_12345", Seen::write_ok, 1},
    {"flip_6ms_full_12345", Seen::write_error, 0},
    // Flips at 1e-3 on an 8 ms chip; the full verify sees what was lost.
    {"flip_8ms_full_12345", Seen::write_error, 1},
    // No chip answers, and the settings' checksum is 0xFFFF, what DO
    // floating high reads back.
    {"no_pager_checksum_35973", Seen::write_error, 1},
    {"no_pager_checksum_35973", Seen::read_error, 1},
    {"no_pager_full_35973", Seen::write_error, 1},
    {"do1_checksum_35973", Seen::write_error, 1},
    {"unplug_1_checksum_35973", Seen::write_error, 1},
    {"unplug_1_checksum_35973", Seen::read_error, 1},
    {"unplug_20_checksum_35973", Seen::write_error, 1},
    {"unplug_1_full_35973", Seen::write_error, 1},
    {"unplug_20_full_35973", Seen::write_error, 1},
    // Every poll runs out, and the settings' checksum is 0, what DO held
    // low reads back.
    {"do0_checksum_36229", Seen::write_error, 1},
};

TEST(FuzzReplay, CorpusKeepsEveryPromise) {
    const std::filesystem::path dir = std::filesystem::path(VXPROG_SOURCE_DIR) / "tests/fuzz/corpus";
    std::map<std::string, Outcome> outcomes;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto data = read_file(entry.path());
        ASSERT_GE(data.size(), bench_bytes) << entry.path().filename();
        const Outcome out = run_session(data.data(), data.size());
        EXPECT_EQ(out.broken, "") << entry.path().filename() << " on " << describe_bench(data.data());
        outcomes[entry.path().filename().string()] = out;
    }
    EXPECT_GE(outcomes.size(), 25u);
    for (const Reached& r : reached) {
        ASSERT_TRUE(outcomes.count(r.input)) << r.input;
        EXPECT_EQ(outcomes[r.input].count(r.seen), r.count) << r.input << ": " << seen_name(r.seen);
    }
    // The bench on which the checksum mode once said "Write OK!" over lost
    // words (one false ready ended a poll early): the words are written now.
    EXPECT_EQ(outcomes["flip_6ms_checksum_12345"].count(Seen::write_ok), 1u);
    EXPECT_EQ(outcomes["flip_6ms_checksum_12345"].checksum_mode_blind, 0u);
}

// Keys drawn the way an operator's hands fall: mostly digits, letters,
// Space, Enter and Tab, often the arrows, now and then F1, F4 and Alt+P,
// rarely Esc or a raw byte.
std::uint8_t draw_key(std::mt19937& g) {
    static constexpr std::uint8_t common[] = {'0', '1', '2', '7', '8', '9', '.', ' ', 13, 9, 8, 'a', 'Z', '-', 10, 1, 16};
    const unsigned r = g() % 1000;
    if (r < 600) return common[g() % sizeof common];
    if (r < 850) return static_cast<std::uint8_t>(0xF3 + g() % 9);  // F5, F6, arrows, Home, Del, Alt+P
    if (r < 890) return 0xF0;                                       // F1
    if (r < 930) return 0xF2;                                       // F4
    if (r < 950) return 0xF1;                                       // F2
    if (r < 953) return 27;
    return static_cast<std::uint8_t>(g());
}

TEST(FuzzReplay, GeneratedKeysKeepEveryPromise) {
    std::mt19937 g(20261222);
    unsigned long keys = 0, writes_ok = 0, writes_failed = 0;
    for (int session = 0; session < 200; ++session) {
        std::vector<std::uint8_t> data;
        for (std::size_t b = 0; b < bench_bytes; ++b) data.push_back(static_cast<std::uint8_t>(g()));
        for (int k = 0; k < 500; ++k) data.push_back(draw_key(g));
        const Outcome out = run_session(data.data(), data.size());
        ASSERT_EQ(out.broken, "") << "session " << session << " on " << describe_bench(data.data());
        keys += out.keys;
        writes_ok += out.count(Seen::write_ok);
        writes_failed += out.count(Seen::write_error);
    }
    // Every generated key was run and checked (a run ended by Esc starts
    // again with the keys after it).
    EXPECT_GE(keys, 100000u);
    EXPECT_GT(writes_ok, 0u);
    EXPECT_GT(writes_failed, 0u);
}

}  // namespace
}  // namespace vx::fuzz
