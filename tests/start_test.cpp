// Start-up, the adapter probe, the static screen and the way out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core.h"
#include "tests/harness.h"

namespace vx::test {
namespace {

using sim::SimDevice;
using sim::SimPort;

std::string pad(std::string s) {
    s.resize(80, ' ');
    return s;
}

// The start screen as code page 437 text, 25 rows of 80 columns.
std::vector<std::string> start_screen() {
    const std::string box_top = std::string(29, ' ') + "\xDA" + std::string(16, '\xC4') + "\xBF";
    const std::string box_bottom = std::string(29, ' ') + "\xC0" + std::string(16, '\xC4') + "\xD9";
    auto box_row = [](const std::string& inside) {
        std::string in = inside;
        in.resize(16, ' ');
        return std::string(29, ' ') + "\xB3" + in + "\xB3";
    };
    return {
        pad("                   VX-4835M Address codeword EEPROM Programmer"),
        pad(""),
        pad("                           Address Identify"),
        pad("       (a) Address A      : 0            (b) Address B    : 0        "),
        pad("       (c) Address C      : 0            (d) Address D    : 0        "),
        pad(""),
        pad("                            Description of SPF"),
        pad("       (e) Baud Rate      : 1200         (f) Antenna Set    : 0    "),
        pad("       (g) Signal Polarity: Positive     (h) Pager Language : English   "),
        pad("       (i) Frequency      : 931.16250 MHz                               "),
        pad(""),
        pad("                        (j)Input Greeting Message"),
        pad(box_top),
        pad(box_row("  ALPHANUMERIC")),
        pad(box_row("  4-LINE PAGER")),
        pad(box_row("    [POCSAG]")),
        pad(box_row("")),
        pad(box_bottom),
        pad(std::string(35, '\xCD') + "STATUS" + std::string(38, '\xCD')),
        pad(""),
        pad(std::string(79, '\xCD')),
        pad(" SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit"),
        " TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec      CTL+X       ",
        pad(""),
        pad(""),
    };
}

TEST(StartScreen, EveryCellAsDrawnWithTheCursorOnFieldA) {
    Harness h;
    h.start();
    const auto expected = start_screen();
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.text(r), expected[r - 1]) << "row " << r;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            const bool status_word = r == 19 && c >= 36 && c <= 41;
            ASSERT_EQ(h.attr(c, r), status_word ? 12 : 7) << "column " << c << " row " << r;
        }
    EXPECT_EQ(h.cursor_x(), 29);
    EXPECT_EQ(h.cursor_y(), 4);
    EXPECT_EQ(h.beeps(), 0u);
}

// On a console whose normal attribute is not light grey on black, the text
// before "STATUS" keeps it; "STATUS" and what follows take colours 12 and 7
// on its background.
TEST(StartScreen, ColoursFollowTheNormalAttribute) {
    HarnessOptions o;
    o.normal_attribute = 0x1E;
    Harness h(o);
    h.start();
    EXPECT_EQ(h.attr(1, 1), 0x1E);
    EXPECT_EQ(h.attr(35, 19), 0x1E);
    EXPECT_EQ(h.attr(36, 19), 0x1C);
    EXPECT_EQ(h.attr(42, 19), 0x17);
    EXPECT_EQ(h.attr(1, 22), 0x17);
    EXPECT_EQ(h.attr(80, 23), 0x17);
    EXPECT_EQ(h.attr(80, 25), 0x1E);  // cleared at start, never written
}

// A port whose status bit 4 is held at one level whatever the data lines do.
class StuckLoop final : public platform::PortBackend {
public:
    StuckLoop(std::uint16_t base, bool high) : base_(base), high_(high) {}
    std::uint8_t in(std::uint16_t p) override {
        if (p == base_) return data_;
        if (p == base_ + 1) return high_ ? 0xFF : 0xEF;
        return 0xFF;
    }
    void out(std::uint16_t p, std::uint8_t v) override {
        if (p == base_) data_ = v;
    }

private:
    std::uint16_t base_;
    bool high_;
    std::uint8_t data_ = 0;
};

struct ProbeCase {
    const char* name;
    std::vector<SimPort> ports;
    int found;  // lptdata, or 0 for the warning screen
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, FindsTheFirstAdapterInProbeOrder) {
    HarnessOptions o;
    o.ports = GetParam().ports;
    Harness h(o);
    h.start();
    if (GetParam().found) {
        EXPECT_FALSE(h.finished());
        EXPECT_EQ(lptdata, GetParam().found);
        EXPECT_EQ(lptstat, GetParam().found + 1);
        EXPECT_EQ(h.bus().port_at(static_cast<std::uint16_t>(GetParam().found))->data(), 0x72);
    } else {
        EXPECT_TRUE(h.finished());
        EXPECT_EQ(h.status(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Probe,
    ::testing::Values(ProbeCase{"adapter_at_378", {{0x378, SimDevice::adapter}}, 0x378},
                      ProbeCase{"printer_378_adapter_278",
                                {{0x378, SimDevice::printer}, {0x278, SimDevice::adapter}}, 0x278},
                      ProbeCase{"adapter_at_3bc", {{0x3BC, SimDevice::adapter}}, 0x3BC},
                      ProbeCase{"adapters_at_278_and_3bc",
                                {{0x3BC, SimDevice::adapter}, {0x278, SimDevice::adapter}}, 0x278},
                      ProbeCase{"adapters_at_378_and_278",
                                {{0x278, SimDevice::adapter}, {0x378, SimDevice::adapter}}, 0x378},
                      ProbeCase{"printers_only", {{0x378, SimDevice::printer}, {0x3BC, SimDevice::printer}}, 0},
                      ProbeCase{"nothing", {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Probe, StatusBitStuckFailsTheCandidate) {
    for (const bool high : {true, false}) {
        StuckLoop port(0x378, high);
        HarnessOptions o;
        o.backend = &port;
        Harness h(o);
        h.start();
        EXPECT_TRUE(h.finished()) << (high ? "stuck high" : "stuck low");
        EXPECT_EQ(h.status(), 0);
        EXPECT_EQ(port1, high ? 0x10 : 0);
        EXPECT_EQ(port2, high ? 0x10 : 0);
        // A candidate that fails keeps what the probe wrote.
        EXPECT_EQ(port.in(0x378), 0x57);
    }
}

TEST(Probe, ExactAccessesUpToTheIdleLevels) {
    HarnessOptions o;
    o.pic_mask = 0x38;
    Harness h(o);
    h.start();
    struct A {
        bool write;
        std::uint16_t port;
        std::uint8_t value;
    };
    // The three zeroing writes go to 0x378, 0x379 and 0x3BC; the adapter's
    // loop reads back bit 1 on status bit 4, undriven status bits read 1.
    const std::vector<A> expected = {
        {true, 0x378, 0},    {true, 0x379, 0},    {true, 0x379, 0},    {true, 0x37A, 0},
        {true, 0x3BC, 0},    {true, 0x3BD, 0},    {true, 0x378, 0x55}, {true, 0x379, 0},
        {false, 0x378, 0x55}, {false, 0x379, 0xEF}, {false, 0x378, 0x55}, {true, 0x378, 0x55},
        {false, 0x379, 0xEF}, {false, 0x378, 0x55}, {true, 0x378, 0x57}, {false, 0x379, 0xFF},
        {false, 0x21, 0x38}, {true, 0x21, 0xB8},
        {false, 0x378, 0x57}, {true, 0x378, 0x53},  // CS low
        {false, 0x378, 0x53}, {true, 0x378, 0x52},  // DI low
        {false, 0x378, 0x52}, {true, 0x378, 0x52},  // SK low
        {false, 0x378, 0x52}, {true, 0x378, 0x52},  // bit 4 high
        {false, 0x378, 0x52}, {true, 0x378, 0x72},  // bit 5 high
    };
    ASSERT_EQ(h.log().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(h.log()[k].write, expected[k].write) << k;
        EXPECT_EQ(h.log()[k].port, expected[k].port) << k;
        EXPECT_EQ(h.log()[k].value, expected[k].value) << k;
    }
    EXPECT_EQ(h.pic_mask(), 0xB8);
}

TEST(Probe, SkipsAnEmptyAddressAfterOneWriteAndRead) {
    HarnessOptions o;
    o.ports = {{0x3BC, SimDevice::adapter}};
    Harness h(o);
    h.start();
    int at_278 = 0;
    for (const Access& a : h.log())
        if (a.port == 0x278 || a.port == 0x279) ++at_278;
    EXPECT_EQ(at_278, 4);  // the 16-bit write and the 16-bit read, nothing else
    EXPECT_EQ(lptdata, 0x3BC);
}

class NoAdapter : public ::testing::TestWithParam<std::vector<SimPort>> {};

TEST_P(NoAdapter, LeavesTheWarningScreen) {
    HarnessOptions o;
    o.ports = GetParam();
    o.pic_mask = 0x38;
    o.normal_attribute = 0x1E;
    Harness h(o);
    h.start();
    ASSERT_TRUE(h.finished());
    EXPECT_EQ(h.status(), 0);
    EXPECT_EQ(h.text(12, 4, 60), std::string(60, '*'));
    EXPECT_EQ(h.text(12, 5, 61), "*  VX4835M  Version 1.00                                    *");
    EXPECT_EQ(h.text(12, 6, 60), std::string(60, '*'));
    EXPECT_EQ(h.text(10, 11, 8), "Warning:");
    EXPECT_EQ(h.text(10, 13, 64), "      Please connect the ID writer and Computer parallel Port ! ");
    EXPECT_EQ(h.text(10, 15, 26), "      Please try again !!!");
    EXPECT_EQ(h.text(1), std::string(80, ' '));
    EXPECT_EQ(h.cursor_x(), 1);
    EXPECT_EQ(h.cursor_y(), 23);
    EXPECT_EQ(h.pic_mask(), 0x38);
    for (const Access& a : h.log()) EXPECT_NE(a.port, 0x21);
    // Drawn on a cleared screen in the attribute in force.
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(h.attr(40, r), 0x1E);
}

INSTANTIATE_TEST_SUITE_P(Benches, NoAdapter,
                         ::testing::Values(std::vector<SimPort>{{0x378, SimDevice::printer}}, std::vector<SimPort>{}));

TEST(Exit, EscRestoresTheMaskAndLowersTheLines) {
    HarnessOptions o;
    o.pic_mask = 0x38;
    Harness h(o);
    h.start();
    EXPECT_EQ(h.pic_mask(), 0xB8);
    h.clear_log();
    h.press(key::esc);
    ASSERT_TRUE(h.finished());
    EXPECT_EQ(h.status(), 0);
    EXPECT_EQ(h.pic_mask(), 0x38);
    std::vector<std::uint8_t> data_writes;
    for (const Access& a : h.log())
        if (a.write && a.port == 0x378) data_writes.push_back(a.value);
    // CS, SK, bit 4 and bit 5 in that order; DI and bits 1, 6, 7 kept.
    EXPECT_EQ(data_writes, (std::vector<std::uint8_t>{0x72, 0x72, 0x62, 0x42}));
    for (int r = 1; r <= 25; ++r) {
        EXPECT_EQ(h.text(r), std::string(80, ' '));
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(h.attr(c, r), 7);
    }
    EXPECT_EQ(h.cursor_x(), 1);
    EXPECT_EQ(h.cursor_y(), 1);
}

TEST(Exit, EscLowersCsThenSkThenTheSupplyAndKeepsDi) {
    HarnessOptions o;
    Harness h(o);
    h.start();
    h.bus().port_at(0x378)->write(0, 0x7F);  // every line high, as mid-exchange
    h.clear_log();
    h.press(key::esc);
    std::vector<std::uint8_t> data_writes;
    for (const Access& a : h.log())
        if (a.write && a.port == 0x378) data_writes.push_back(a.value);
    EXPECT_EQ(data_writes, (std::vector<std::uint8_t>{0x7B, 0x73, 0x63, 0x43}));
}

TEST(Exit, TheScreenIsClearedInAttributeSevenWhateverTheNormalAttribute) {
    HarnessOptions o;
    o.normal_attribute = 0x1E;
    Harness h(o);
    h.start();
    h.press(key::esc);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(h.attr(c, r), 7) << c << "," << r;
}

TEST(Exit, EndOfInputLeavesThroughTheExitSequence) {
    Harness h;
    h.start();
    h.hang_up();
    ASSERT_TRUE(h.finished());
    EXPECT_EQ(h.status(), 0);
    EXPECT_EQ(h.bus().port_at(0x378)->data() & 0x3C, 0);
}

}  // namespace
}  // namespace vx::test
