// The fuzz session's checks over the fixed corpus and a seeded stream of
// generated keys, in every build (the sanitizer build included).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "tests/fuzz/session.h"

namespace vx::fuzz {
namespace {

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplay, CorpusKeepsEveryPromise) {
    const std::filesystem::path dir = std::filesystem::path(VXPROG_SOURCE_DIR) / "tests/fuzz/corpus";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const auto data = read_file(entry.path());
        const Outcome out = run_session(data.data(), data.size());
        EXPECT_EQ(out.broken, "") << entry.path().filename() << " on " << describe_bench(data[0]);
        ++files;
        if (entry.path().filename() == "locked_unlock_write_read") {
            EXPECT_EQ(out.writes_ok, 1u);  // the unlock path is reached
            EXPECT_EQ(out.reads, 1u);
        }
    }
    EXPECT_GE(files, 10);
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
        std::vector<std::uint8_t> data{static_cast<std::uint8_t>(g())};
        for (int k = 0; k < 500; ++k) data.push_back(draw_key(g));
        const Outcome out = run_session(data.data(), data.size());
        ASSERT_EQ(out.broken, "") << "session " << session << " on " << describe_bench(data[0]);
        keys += out.keys;
        writes_ok += out.writes_ok;
        writes_failed += out.writes_failed;
    }
    // Every generated key was run and checked (a run ended by Esc starts
    // again with the keys after it).
    EXPECT_GE(keys, 100000u);
    EXPECT_GT(writes_ok, 0u);
    EXPECT_GT(writes_failed, 0u);
}

}  // namespace
}  // namespace vx::fuzz
