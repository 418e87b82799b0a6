// What each transaction comes to, as its core leaves it for whoever presents
// it; and the probe, the lock check, the port's preparation and release
// without the screen.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "lock/lock.h"
#include "tests/edit_support.h"
#include "tests/harness.h"
#include "tests/pager_fixture.h"
#include "vxprog/conio.h"

namespace vx::test {
namespace {

constexpr std::uint32_t unlock = 4711;

// The ID writer's presence loop at one base (or at none), and behind it just
// enough of a chip: the dummy 0 after a command's ninth bit, every data bit
// 1, and a ready poll that shows ready until the write of word
// `busy_from_word`, busy from then on.
class LoopAt final : public platform::PortBackend {
public:
    std::uint8_t in(std::uint16_t p) override {
        if (base == 0 || (p != base && p != base + 1)) return 0xFF;
        if (p == base) return data_;
        std::uint8_t s = 0xFF;
        if (!(data_ & 0x02)) s &= static_cast<std::uint8_t>(~0x10);
        bool do_level = true;
        if (data_ & 0x04) {
            if (sk_rises_ == 9) do_level = false;
            // CS up again right after a WRITE's 25 bits: its ready poll.
            if (sk_rises_ == 0 && rises_before_ == 25) {
                if (!polled_) ++polls_;
                polled_ = true;
                do_level = polls_ <= busy_from_word;
            }
        }
        if (!do_level) s &= static_cast<std::uint8_t>(~0x20);
        return s;
    }
    void out(std::uint16_t p, std::uint8_t v) override {
        if (base == 0 || p != base) return;
        if ((v & 0x04) && !(data_ & 0x04)) {
            rises_before_ = sk_rises_;
            sk_rises_ = 0;
            polled_ = false;
        }
        if ((v & 0x04) && (v & 0x08) && !(data_ & 0x08)) ++sk_rises_;
        data_ = v;
    }
    std::uint16_t base = 0x378;
    long busy_from_word = 1L << 40;

private:
    std::uint8_t data_ = 0;
    int sk_rises_ = 0, rises_before_ = 0;
    bool polled_ = false;
    long polls_ = 0;
};

void lock_pager(Harness& h) {
    sim::Words words;
    words.fill(0x1234);
    words[19] = 0x5AA5;
    load(h, words);
}

struct Case {
    const char* name;
    std::function<HarnessOptions()> options;
    std::function<void(Harness&)> before;  // on the running program, before the keys
    std::function<void(Harness&)> keys;    // the transaction, up to its outcome
    verdict expected;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

HarnessOptions pager() { return with_pager(); }
HarnessOptions locked_pager() {
    HarnessOptions o = with_pager();
    o.system.unlock_code = unlock;
    return o;
}
void nothing(Harness&) {}
// F1 or F4 on a locked pager, then Alt+P and the keys typed at the prompt.
std::function<void(Harness&)> prompt(int scan, const char* typed) {
    return [=](Harness& h) {
        h.extended(scan);
        h.extended(key::alt_p);
        h.type(typed);
    };
}
void f1(Harness& h) { h.extended(key::f1); }
void f4(Harness& h) { h.extended(key::f4); }
// A pager that this program wrote: F1 on the start settings.
void written(Harness& h) {
    h.extended(key::f1);
    h.press(key::enter);
}

const Case cases[] = {
    // Reads.
    {"erased pager, F4", pager, nothing, f4, verdict::marker_refused},
    {"written pager, F4", pager, written, f4, verdict::read_ok},
    {"written pager with an address word changed, F4", pager,
     [](Harness& h) {
         written(h);
         chip(h).set_word(5, 0x1200);
     },
     f4, verdict::read_checksum},
    {"written pager without the signature, F4", pager,
     [](Harness& h) {
         written(h);
         chip(h).set_word(57, 0);
     },
     f4, verdict::signature_refused},
    // Writes.
    {"erased pager, F1", pager, nothing, f1, verdict::write_ok},
    {"no pager, F1", [] { return HarnessOptions{}; }, nothing, f1, verdict::write_no_chip},
    {"no pager, F4", [] { return HarnessOptions{}; }, nothing, f4, verdict::read_no_chip},
    // The chip write-disabled after ten words: it ignores the rest, word 17
    // included, and shows ready at once.
    {"a supply glitch behind word 9, checksum mode",
     [] {
         HarnessOptions o = with_pager();
         EXPECT_FALSE(sim::parse_faults("glitch=10", o.sim->faults));
         return o;
     },
     nothing, f1, verdict::checksum_differs},
    {"a write cycle longer than the poll", [] { return with_pager(20000); }, nothing, f1, verdict::poll_ran_out},
    // Locks.
    {"locked pager, Enter", locked_pager, lock_pager,
     [](Harness& h) {
         h.extended(key::f4);
         h.press(key::enter);
     },
     verdict::locked},
    {"locked pager, F2", locked_pager, lock_pager,
     [](Harness& h) {
         h.extended(key::f1);
         h.extended(key::f2);
     },
     verdict::locked},
    {"locked pager, Alt+P and a wrong code", locked_pager, lock_pager, prompt(key::f1, "4712\r"),
     verdict::code_refused},
    {"locked pager, Alt+P and Enter alone", locked_pager, lock_pager, prompt(key::f4, "\r"), verdict::code_refused},
    {"locked pager, Alt+P and the code, F1", locked_pager, lock_pager, prompt(key::f1, "4711\r"), verdict::write_ok},
    // The read that the code lets through still meets the lock marker in word 19.
    {"locked pager, Alt+P and the code, F4", locked_pager, lock_pager, prompt(key::f4, "4711\r"),
     verdict::marker_refused},
};

class Outcome : public ::testing::TestWithParam<Case> {};

// The outcome is set when row 20 shows it, and row 20 shows its text.
TEST_P(Outcome, LeftByTheCoreAndShownOnRowTwenty) {
    const Case& c = GetParam();
    Harness h(c.options());
    h.start();
    c.before(h);
    c.keys(h);
    EXPECT_EQ(outcome, c.expected);
    const char* text = outcome_text();
    if (c.expected == verdict::locked || c.expected == verdict::code_refused) {
        EXPECT_EQ(text, nullptr);
    } else {
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(h.text(20), std::string(text) + std::string(80 - std::string(text).size(), ' '));
    }
}

INSTANTIATE_TEST_SUITE_P(Transactions, Outcome, ::testing::ValuesIn(cases));

TEST(WriteOutcome, APollThatRunsOutNamesItsWord) {
    for (const long word : {0L, 23L, 59L}) {
        SCOPED_TRACE(word);
        LoopAt port;
        port.busy_from_word = word;
        HarnessOptions o;
        o.backend = &port;
        Harness h(o);
        h.start();
        h.extended(key::f1);
        EXPECT_EQ(outcome, verdict::poll_ran_out);
        EXPECT_EQ(timeout_word, word);
        EXPECT_EQ(h.text(20).substr(0, 20), "    Write Error! Pre");
    }
}

// The full read-back names every word that the chip does not hold: after a
// supply glitch behind the 30th word the chip ignores the rest of the write.
TEST(WriteOutcome, AFullReadBackNamesTheWordsThatDiffer) {
    HarnessOptions o = with_pager();
    ASSERT_FALSE(sim::parse_faults("glitch=30", o.sim->faults));
    o.system.verify_full = true;
    Harness h(o);
    h.start();
    h.extended(key::f1);
    ASSERT_EQ(outcome, verdict::verify_differs);
    std::uint64_t held_otherwise = 0;
    for (int w = 0; w < 60; ++w)
        if (chip(h).word(w) != (image_word(w) & 0xFFFF)) held_otherwise |= std::uint64_t{1} << w;
    EXPECT_EQ(differing_words, held_otherwise);
    EXPECT_EQ(differing_words & ((std::uint64_t{1} << 30) - 1), 0u);  // words 0 to 29 arrived
    EXPECT_NE(differing_words & (std::uint64_t{1} << 30), 0u);
    EXPECT_EQ(h.text(20).substr(0, 20), "    Write Error! Pre");
}

// The cores, called while the program waits for a key: they read no key,
// print nothing and beep not.
class Quiet : public ::testing::Test {
protected:
    Harness& start(std::optional<std::uint32_t> code, bool locked) {
        HarnessOptions o = with_pager();
        o.system.unlock_code = code;
        h.emplace(o);
        if (locked) lock_pager(*h);
        h->start();
        before = snapshot(*h);
        beeps = h->beeps();
        waits = h->front().waits();
        cx = h->cursor_x();
        cy = h->cursor_y();
        return *h;
    }
    void TearDown() override {
        EXPECT_EQ(snapshot(*h), before);
        EXPECT_EQ(h->beeps(), beeps);
        EXPECT_EQ(h->front().waits(), waits);
        EXPECT_EQ(h->cursor_x(), cx);
        EXPECT_EQ(h->cursor_y(), cy);
    }
    std::optional<Harness> h;
    Snapshot before;
    std::uint64_t beeps = 0;
    unsigned waits = 0;
    int cx = 0, cy = 0;
};

TEST_F(Quiet, ALockedPagerOpensWithTheCodeOfTheSettings) {
    Harness& p = start(unlock, true);
    ASSERT_TRUE(lock_check_code());
    EXPECT_EQ(passok, 1);
    EXPECT_EQ(code_given, 1);
    write_pager();
    EXPECT_EQ(outcome, verdict::write_ok);
    EXPECT_EQ(chip(p).word(19), 0xAAAA);
    // Written and so unlocked: the next check finds no lock, and the read
    // takes the image.
    ASSERT_TRUE(lock_check_code());
    read_pager();
    EXPECT_EQ(outcome, verdict::read_ok);
}

TEST_F(Quiet, ALockedPagerStaysShutWithoutACode) {
    Harness& p = start(std::nullopt, true);
    EXPECT_FALSE(lock_check_code());
    EXPECT_EQ(outcome, verdict::locked);
    EXPECT_EQ(passok, 0);
    EXPECT_EQ(code_given, 0);
    EXPECT_EQ(chip(p).word(19), 0x5AA5);
}

TEST_F(Quiet, AReadOfAnErasedPager) {
    start(unlock, false);
    ASSERT_TRUE(lock_check_code());
    read_pager();
    EXPECT_EQ(outcome, verdict::marker_refused);
}

TEST(QuietProbe, SaysWhichBaseAnsweredOrNone) {
    LoopAt port;
    HarnessOptions o;
    o.backend = &port;
    Harness h(o);
    h.start();
    const Snapshot before = snapshot(h);
    port.base = 0x278;
    EXPECT_EQ(port_probe(), 0x278);
    EXPECT_EQ(lptdata, 0x278);
    port.base = 0x3BC;
    EXPECT_EQ(port_probe(), 0x3BC);
    port.base = 0;
    EXPECT_EQ(port_probe(), 0);
    EXPECT_EQ(lptdata, 0x3BC);  // set on success only
    EXPECT_EQ(snapshot(h), before);
    EXPECT_FALSE(h.finished());
}

// The line changes of the way out, apart from the screen; and the start-up's
// again after them.
TEST(QuietPort, ReleaseAndPrepare) {
    HarnessOptions o;
    o.pic_mask = 0x01;
    Harness h(o);
    h.start();
    const Snapshot before = snapshot(h);
    EXPECT_EQ(h.pic_mask(), 0x81);
    EXPECT_EQ(inportb(0x378), 0x72);
    release_port();
    EXPECT_EQ(h.pic_mask(), 0x01);
    EXPECT_EQ(inportb(0x378), 0x42);  // CS, SK and the supply low; the loop bit and bit 6 kept
    outportb(0x378, 0x4F);            // DI, CS and SK high
    prepare_port();
    EXPECT_EQ(h.pic_mask(), 0x81);
    EXPECT_EQ(inportb(0x378), 0x72);
    EXPECT_EQ(lptstat, 0x379);
    EXPECT_EQ(snapshot(h), before);
    EXPECT_FALSE(h.finished());
}

TEST(TypedCode, TheConversionOfThePrompt) {
    const struct {
        const char* text;
        std::uint32_t code;
    } rows[] = {
        {"4711", 4711},
        {"", 0},
        {"-", 0},
        {"  12", 12},
        {"\t7", 7},
        {"12x3", 12},
        {"x12", 0},
        {"9999999", 9999999},
        {"-1", 4294967295u},
        {"-999999", 4293967297u},
        {"--1", 0},
        {"12345678901", 3755744309u},  // beyond 32 bits: modulo 2^32
    };
    for (const auto& r : rows) EXPECT_EQ(code_of(r.text), r.code) << '"' << r.text << '"';
}

}  // namespace
}  // namespace vx::test
