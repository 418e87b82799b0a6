// A series worked out before its first pager: the addresses of each pager,
// the positions passed over for the idle codeword, the pager an address
// belongs to, and the image each pager gets; and the log's CSV.
#include "app/cli/series_log.h"
#include "app/cli/series_plan.h"

#include <gtest/gtest.h>

#include "eeprom/eeprom.h"

namespace vx::cli {
namespace {

Image with_addresses(std::uint32_t a, std::uint32_t b = 0) {
    Image t{};
    t.fill(0);
    t[0] = static_cast<std::uint16_t>(address_high(a));
    t[1] = static_cast<std::uint16_t>(address_low(a));
    t[2] = static_cast<std::uint16_t>(address_high(b));
    t[3] = static_cast<std::uint16_t>(address_low(b));
    t[19] = image_marker;
    return t;
}

SeriesPlan plan_of(const Image& t, SeriesOptions o, std::vector<std::string>* notes = nullptr) {
    SeriesPlan plan;
    std::vector<std::string> n;
    const auto why = SeriesPlan::make(t, o, plan, n);
    EXPECT_FALSE(why) << *why;
    if (notes) *notes = n;
    return plan;
}

TEST(SeriesPlan, AStepOfOneCrossesTheIdleCodewordsEightAddresses) {
    SeriesOptions o;
    o.step[0] = "1";
    o.count = "10";
    std::vector<std::string> notes;
    const SeriesPlan plan = plan_of(with_addresses(2007660), o, &notes);
    ASSERT_EQ(plan.count(), 10);
    EXPECT_EQ(plan.passed_over(), 8);
    EXPECT_EQ(notes.size(), 8u);
    const std::uint32_t want[10] = {2007660, 2007661, 2007662, 2007663, 2007672,
                                    2007673, 2007674, 2007675, 2007676, 2007677};
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(plan.addresses(k)[0], want[k - 1]) << "pager " << k;
    int letter = -1;
    EXPECT_EQ(plan.pager_of(2007672, letter), 5);
    EXPECT_EQ(letter, 0);
    EXPECT_EQ(plan.pager_of(2007665, letter), 0) << "passed over, nobody's";
    EXPECT_EQ(plan.pager_of(2007678, letter), 0) << "past the last pager";
    EXPECT_EQ(plan.pager_of(2007659, letter), 0) << "before the first";
}

TEST(SeriesPlan, UntilCountsThePagersThatAreLeft) {
    SeriesOptions o;
    o.until = "2007680";
    const SeriesPlan plan = plan_of(with_addresses(2007648), o);
    // 2007648, 2007656, (2007664 passed over), 2007672, 2007680
    EXPECT_EQ(plan.count(), 4);
    EXPECT_EQ(plan.addresses(3)[0], 2007672u);
    EXPECT_EQ(plan.addresses(4)[0], 2007680u);
}

TEST(SeriesPlan, EachStepsOnItsOwnAndTheOthersStayAsTheTemplateHasThem) {
    SeriesOptions o;
    o.step[1] = "100";
    o.count = "3";
    const SeriesPlan plan = plan_of(with_addresses(5000, 9000), o);
    EXPECT_EQ(plan.addresses(3), (Addresses{5016, 9200, 0, 0}));
    int letter = -1;
    EXPECT_EQ(plan.pager_of(9100, letter), 2);
    EXPECT_EQ(letter, 1);
    EXPECT_EQ(plan.head().substr(0, 33), "# vxprog series; template CRC-32 ");
    EXPECT_EQ(plan.head().substr(41),
              "; address A 5000 step 8; address B 9000 step 100; address C 0; address D 0; 3 pagers");
}

TEST(SeriesPlan, APagersImageKeepsItsOwnCarriedWordsAndTheFourNothingWrites) {
    SeriesOptions o;
    o.count = "2";
    Image t = with_addresses(4096);
    t[18] = 0x1111;
    t[40] = 0x4242;
    const SeriesPlan plan = plan_of(t, o);
    Image pager = with_addresses(77);
    pager[18] = 0xAB18;
    pager[58] = 0xAB58;
    pager[59] = 0xAB59;
    pager[62] = 0x6262;
    const Image w = plan.image_for(2, pager);
    EXPECT_EQ(address_of(w[0], w[1]), 4104u);
    EXPECT_EQ(w[0] & 0x8000, 0x8000);
    unsigned sum = 0;
    for (int n = 0; n <= 16; ++n) sum += w[n];
    EXPECT_EQ(w[17], sum & 0xFFFF);
    EXPECT_EQ((std::array<std::uint16_t, 4>{w[18], w[58], w[59], w[62]}),
              (std::array<std::uint16_t, 4>{0xAB18, 0xAB58, 0xAB59, 0x6262}));
    EXPECT_EQ(w[40], 0x4242);
    // A pager without this program's image carries nothing worth keeping.
    pager[19] = 0xFFFF;
    EXPECT_EQ(plan.image_for(2, pager)[18], 0x1111);
}

TEST(SeriesLog, CsvQuotesWhatNeedsItAndReadsItBack) {
    const std::vector<std::string> fields = {"plain", "a,comma", "a \"quote\"", "two\r\nlines", ""};
    const std::string line = csv_line(fields);
    EXPECT_EQ(line, "plain,\"a,comma\",\"a \"\"quote\"\"\",\"two\r\nlines\",\r\n");
    std::vector<std::vector<std::string>> records;
    std::size_t bad = 0;
    ASSERT_TRUE(parse_csv(line + csv_line({"x"}), records, bad));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], fields);
    // Cut short, or not CSV: the line is named.
    for (const std::string& broken : {std::string("a,b\r\nc,d"), std::string("a,\"b\r\n"), std::string("a\nb\r\n"),
                                      std::string("\"a\"b\r\n")}) {
        EXPECT_FALSE(parse_csv(broken, records, bad)) << broken;
    }
    EXPECT_FALSE(parse_csv("a,b\r\nc,d", records, bad));
    EXPECT_EQ(bad, 2u);
}

}  // namespace
}  // namespace vx::cli
