// The series log as --resume reads it back: every row checked against the
// series, what does not fit refused with its line, the pagers written and
// the writes that never ended found.
#include "app/cli/series_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/cli/csv.h"
#include "eeprom/eeprom.h"

namespace vx::cli {
namespace {

class SeriesLogResume : public ::testing::Test {
protected:
    void SetUp() override {
        Image t{};
        t.fill(0);
        t[0] = static_cast<std::uint16_t>(address_high(1000));
        t[1] = static_cast<std::uint16_t>(address_low(1000));
        t[2] = static_cast<std::uint16_t>(address_high(5000));
        t[3] = static_cast<std::uint16_t>(address_low(5000));
        SeriesOptions o;
        o.count = "3";
        std::vector<std::string> notes;
        ASSERT_FALSE(SeriesPlan::make(t, o, plan, notes));
        char name[] = "/tmp/series_log_testXXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path = name;
    }
    void TearDown() override { ::unlink(path.c_str()); }

    // A pager's row as the series writes it, with the series' record.
    std::string row(const std::string& position, const std::string& a, const std::string& outcome,
                    const SeriesPlan::Record* other = nullptr) const {
        const SeriesPlan::Record r = other ? *other : plan.record();
        return csv_line({position, a, position.empty() ? "" : "5000", position.empty() ? "" : "0",
                         position.empty() ? "" : "0", outcome, "60", "1.5", "2027-01-05T00:00:00Z", "/b/x.img", "",
                         r.template_crc, r.plan_crc, r.step[0], r.step[1], r.step[2], r.step[3], r.pagers});
    }
    std::optional<std::string> check(const std::string& text, LogState& state) const {
        std::ofstream(path, std::ios::binary) << text;
        return SeriesLog::check(path, plan, state);
    }
    std::string head() const { return log_header() + "\r\n"; }

    SeriesPlan plan;
    std::string path;
};

TEST_F(SeriesLogResume, ResumeFindsThePagersWrittenAndTheWritesThatNeverEnded) {
    LogState state;
    const auto why = check(head() + row("1", "1000", "writing") + row("1", "1000", "written") +
                               row("2", "1008", "writing") + row("3", "1016", "no-chip") + row("3", "1016", "do-low") + row("", "", "summary") +
                               row("3", "1016", "writing") + row("3", "1016", "written"),
                           state);
    ASSERT_FALSE(why) << *why;
    EXPECT_EQ(state.written, (std::set<int>{1, 3}));
    ASSERT_EQ(state.torn.size(), 1u);
    EXPECT_EQ(state.torn.begin()->first, 2);
    EXPECT_EQ(state.torn.begin()->second.line, 4u);
    EXPECT_EQ(state.torn.begin()->second.backup, "/b/x.img");
}

TEST_F(SeriesLogResume, RowsThatDoNotFitTheSeriesAreRefusedByTheirLine) {
    SeriesPlan::Record other = plan.record();
    other.step[0] = "1";
    const std::string two = head() + row("1", "1000", "written");
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {two + row("3abc", "1016", "written"), "line 3: position '3abc' is not a pager of this series (1 to 3)"},
        {two + row("4", "1024", "written"), "line 3: position '4' is not a pager"},
        {two + row("0", "992", "written"), "line 3: position '0' is not a pager"},
        {two + row("-1", "992", "written"), "line 3: position '-1'"},
        {two + row("2", "1016", "written"), "line 3: pager 2 has address A '1016', and in this series 1008"},
        {two + row("1", "1000", "written"), "line 3: pager 1 is written a second time (line 2 shows it written)"},
        {two + row("1", "1000", "writing"), "line 3: pager 1 is being written, and line 2 shows it written"},
        {two + row("2", "1008", "written") + row("1", "1000", "writing") + row("1", "1000", "no-chip"),
         "line 4: pager 1 is being written, and line 2 shows it written"},
        {two + row("2", "1008", "wrote"), "line 3: the outcome 'wrote' is none a series writes"},
        {two + row("2", "1008", "written", &other), "line 3 is of another series or template"},
        {two + row("", "", "summary", &other), "line 3 is of another series or template"},
        {two + row("", "1000", "summary"), "line 3: a summary row with '1000' in address_a"},
        {two + "2,1008\r\n", "line 3 has 2 fields, not 18"},
        {two + row("2", "1008", "written").substr(0, 40),
         "line 3 is cut short (it has no line end): a run ended while writing it, or an editor dropped its line end. "
         "Remove that line (a pager it was about"},
        {two + row("", "", "summary").substr(0, row("", "", "summary").size() - 2),
         "line 3 is cut short (it has no line end): a run ended while writing it, or an editor dropped its line end. "
         "It is a run's summary and names no pager"},
        {two + "2,\"1008\r\n", "line 3 is not a CSV row"},
        {"time,position\r\n", "line 1 is not the header of a series log"},
        {"# vxprog series; template CRC-32 65750B37; address A 1000 step 8\r\n", "a log of an earlier vxprog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LogState state;
        const auto why = check(c.text, state);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.says), std::string::npos) << *why;
    }
}

}  // namespace
}  // namespace vx::cli
