// A series worked out before its first pager: the addresses of each pager,
// the positions passed over for the idle codeword, the pager an address
// belongs to, and the image each pager gets.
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
    const SeriesPlan::Record r = plan.record();
    EXPECT_EQ(r.template_crc.size(), 8u);
    EXPECT_EQ(r.plan_crc, "");
    EXPECT_EQ((std::vector<std::string>{r.step[0], r.step[1], r.step[2], r.step[3], r.pagers}),
              (std::vector<std::string>{"8", "100", "0", "0", "3"}));
    EXPECT_EQ((std::vector<bool>{plan.shared(0), plan.shared(1), plan.shared(2), plan.shared(3)}),
              (std::vector<bool>{false, false, true, true}));
}

// Words 18, 58, 59 and 60 to 63 are the pager's own, whatever its word 19
// says: an erased pager, another system's, one of this program's, a locked
// one, and words at random.
TEST(SeriesPlan, APagersImageKeepsTheWordsTheSeriesDoesNotSetOnEveryPager) {
    SeriesOptions o;
    o.count = "2";
    Image t = with_addresses(4096);
    for (int n : {18, 58, 59, 60, 61, 62, 63}) t[n] = 0x1111;
    t[40] = 0x4242;
    const SeriesPlan plan = plan_of(t, o);
    Image erased;
    erased.fill(0xFFFF);
    Image foreign = erased;
    foreign[18] = 0x20C8, foreign[58] = 0xB02B, foreign[59] = 0x221A, foreign[19] = 0x1234;
    Image ours = with_addresses(77);
    ours[18] = 0xAB18, ours[58] = 0xAB58, ours[59] = 0xAB59, ours[62] = 0x6262;
    Image locked = ours;
    locked[19] = lock_marker;
    Image random{};
    std::uint32_t x = 12345;
    for (auto& w : random) w = static_cast<std::uint16_t>((x = x * 1103515245u + 12345u) >> 16);
    const struct {
        const char* name;
        const Image& pager;
    } cases[] = {{"erased", erased}, {"foreign", foreign}, {"ours", ours}, {"locked", locked}, {"random", random}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image w = plan.image_for(2, c.pager);
        EXPECT_EQ(address_of(w[0], w[1]), 4104u);
        EXPECT_EQ(w[0] & 0x8000, 0x8000);
        unsigned sum = 0;
        for (int n = 0; n <= 16; ++n) sum += w[n];
        EXPECT_EQ(w[17], sum & 0xFFFF);
        EXPECT_EQ(w[19], image_marker);
        for (int n : {18, 58, 59, 60, 61, 62, 63}) EXPECT_EQ(w[n], c.pager[n]) << "word " << n;
        EXPECT_EQ(w[40], 0x4242) << "the template's message";
    }
}

}  // namespace
}  // namespace vx::cli
