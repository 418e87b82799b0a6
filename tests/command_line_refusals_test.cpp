// The command line runs the screen's own editors on the values it is given;
// what an editor refuses reaches it as the entry's value, and the command
// line words each kind of refusal in its own terms.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/build_image.h"
#include "app/cli/decode.h"
#include "app/cli/editors.h"
#include "eeprom/eeprom.h"

namespace vx::cli {
namespace {

constexpr int address_width = 7, frequency_width = 9;

struct Entered {
    const char* name;
    int field;
    const char* text;
    int width;
    std::optional<refusal> expected;  // none: the entry still waits for a key
};

const Entered entries[] = {
    {"address below 8", 1, "7", address_width, refusal::address},
    // Seven digits end the entry by themselves, refused or not.
    {"address one above the range", 2, "2097152", address_width, refusal::address},
    {"address of seven nines", 3, "9999999", address_width, refusal::address},
    {"address 0", 4, "0", address_width, refusal::none},
    {"lowest address", 1, "8", address_width, refusal::none},
    {"highest address", 4, "2097151", address_width, refusal::none},
    // The editors take the eight addresses whose codeword would be the idle
    // codeword; only a series passes over them.
    {"first idle codeword address", 2, "2007664", address_width, refusal::none},
    {"last idle codeword address", 3, "2007671", address_width, refusal::none},
    {"frequency just below the range", 9, "071.7999", frequency_width, refusal::n_counter},
    {"frequency far below the range", 9, "050.0000", frequency_width, refusal::n_counter},
    // N comes out below zero and is stored as a number above 2^31.
    {"frequency whose N cannot be made", 9, "000.0000", frequency_width, refusal::n_counter},
    // Above the range only by keys that no value given types: the field
    // emptied, then a point where the hundreds go (4600 MHz), nine places.
    {"frequency above the range", 9, "9\b.00.00000", frequency_width, refusal::n_counter},
    {"keys that leave the entry waiting", 9, "9\b.00.0000", frequency_width, std::nullopt},
    {"frequency at the bottom of the range", 9, "071.8000", frequency_width, refusal::none},
    {"frequency at the top of the field", 9, "999.9999", frequency_width, refusal::none},
    {"frequency where R changes", 9, "900.0000", frequency_width, refusal::none},
};

TEST(CommandLineEditors, EachRefusalComesBackAsTheEntrysValue) {
    for (const Entered& c : entries) {
        SCOPED_TRACE(c.name);
        Editors e;
        EXPECT_EQ(e.enter(c.field, c.text, c.width), c.expected);
    }
}

// The editors are run one after another on one system: a value taken after
// a refusal is taken, and a refusal after a value taken is a refusal.
TEST(CommandLineEditors, TheRefusalIsTheLastEntrysOnly) {
    const Entered run[] = {
        {"an address refused", 1, "7", address_width, refusal::address},
        {"then one taken on the same field", 1, "8", address_width, refusal::none},
        {"a frequency refused", 9, "050.0000", frequency_width, refusal::n_counter},
        {"then an address taken", 2, "123", address_width, refusal::none},
        {"a frequency refused again", 9, "050.0000", frequency_width, refusal::n_counter},
        {"then one taken", 9, "439.9875", frequency_width, refusal::none},
        {"a full address refused", 4, "2097152", address_width, refusal::address},
        {"then a frequency that still waits", 9, "9\b.00.0000", frequency_width, std::nullopt},
    };
    Editors e;
    for (const Entered& c : run) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(e.enter(c.field, c.text, c.width), c.expected);
    }
}

// A good image to start from, with the words of set patched into it.
Image file_with(const std::vector<std::pair<int, std::uint32_t>>& set) {
    ImageValues start;
    Image image{};
    EXPECT_EQ(build_image(start, image), std::nullopt);
    for (const auto& [word, value] : set) image[word] = static_cast<std::uint16_t>(value);
    return image;
}

struct Built {
    const char* name;
    std::function<void(ImageValues&)> give;
    std::optional<std::string> refused;  // the whole message; none when the image is built
    std::function<bool(const Fields&)> holds;  // what a built image holds
};

const std::string out_of_range = " is out of range: give MHz from 71.8 to 999.9999, at most four decimals as the pager stores them";

const std::vector<Built>& built() {
    static const std::vector<Built> cases = {
        {"address below 8", [](ImageValues& v) { v.address[0] = "5"; },
         "--address-a 5: Your Must Input 8 to 2097151", {}},
        {"address above the range", [](ImageValues& v) { v.address[1] = "2097152"; },
         "--address-b 2097152: Your Must Input 8 to 2097151", {}},
        {"idle codeword address", [](ImageValues& v) { v.address[2] = "2007664"; }, std::nullopt,
         [](const Fields& f) { return f.address[2] == 2007664; }},
        {"frequency below the range", [](ImageValues& v) { v.frequency = "50"; }, "--frequency 50" + out_of_range,
         {}},
        {"frequency whose N cannot be made", [](ImageValues& v) { v.frequency = "0.0001"; },
         "--frequency 0.0001" + out_of_range, {}},
        // The field's three integer digits hold no more.
        {"frequency above the range", [](ImageValues& v) { v.frequency = "1000"; },
         "--frequency 1000" + out_of_range, {}},
        {"frequency at the bottom of the range", [](ImageValues& v) { v.frequency = "71.8"; }, std::nullopt,
         [](const Fields& f) { return frequency_text(f) == "071.8000" && f.n_counter == 4032; }},
        {"address of the file", [](ImageValues& v) { v.from = file_with({{2, address_high(5)}, {3, address_low(5)}}); },
         "--from: --address-b 5: Your Must Input 8 to 2097151", {}},
        {"frequency of the file", [](ImageValues& v) { v.from = file_with({{12, 0x0050}, {13, 0x0000}}); },
         "--from: --frequency 050.0000" + out_of_range, {}},
        {"frequency given over the file's", [](ImageValues& v) {
             v.from = file_with({{12, 0x0050}, {13, 0x0000}});
             v.frequency = "439.9875";
         },
         std::nullopt, [](const Fields& f) { return frequency_text(f) == "439.9875" && f.n_counter == f.n_expected; }},
    };
    return cases;
}

TEST(CommandLineEditors, EachRefusalIsWordedByTheCommandLine) {
    for (const Built& c : built()) {
        SCOPED_TRACE(c.name);
        ImageValues v;
        c.give(v);
        Image image{};
        const auto why = build_image(v, image);
        if (c.refused) {
            EXPECT_EQ(why, c.refused);
        } else {
            ASSERT_EQ(why, std::nullopt);
            EXPECT_TRUE(c.holds(decode(image)));
        }
    }
}

}  // namespace
}  // namespace vx::cli
