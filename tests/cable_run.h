// Runs the real program in-process on an adapter that is a cable or a GPIO
// chip: the backend its factory made, the headless front end, keys pressed
// one after the other and Esc at the end (or a signal). The pager's EEPROM
// keeps its words in an image file of the test's own.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/runner.h"
#include "sim/eeprom93c46.h"
#include "image/file.h"
#include "sim/image_file.h"
#include "tests/hw_fake_tree.h"
#include "tests/hw_run.h"

namespace vx::test {

namespace keys {
inline const platform::Key f1{0, 59, false}, f4{0, 62, false}, enter{13, 0, false}, esc{27, 0, false};
inline const platform::Key quit{0, 0, true};  // a signal: the program ends at the key wait
}  // namespace keys

struct CableRunResult {
    int status = -1;
    std::vector<std::string> rows;         // the screen at the end
    std::vector<std::string> first_wait;   // the screen at the first key wait
    std::vector<std::string> status_rows;  // row 20 at every key wait
    std::vector<std::string> diagnostics;

    bool shown(const std::string& message) const {
        return std::any_of(status_rows.begin(), status_rows.end(),
                           [&](const std::string& row) { return row.rfind(message, 0) == 0; });
    }
    bool warning_shown() const { return rows.size() == 25 && rows[10].substr(9, 8) == "Warning:"; }
    bool main_screen_shown() const {
        return first_wait.size() == 25 && first_wait[0].find("EEPROM Programmer") != std::string::npos;
    }
};

// keys are pressed in order; the last one ends the run (Esc or keys::quit).
// at_wait runs at every key wait with the count of waits so far; observers
// see every port access (a line trace, say).
template <typename AtWait>
CableRunResult run_program(platform::PortBackend& backend, platform::Clock& clock, std::vector<platform::Key> keys,
                           AtWait at_wait, const std::vector<platform::PortObserver*>& observers = {}) {
    CableRunResult out;
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, backend, clock);
    for (platform::PortObserver* o : observers) machine.ports.observe(o);
    for (const platform::Key& k : keys) front.push(k);
    int waits = 0;
    front.at_wait = [&](const platform::CellScreen& screen) {
        if (out.first_wait.empty()) out.first_wait = HwRun::text_of(screen);
        out.status_rows.push_back(HwRun::text_of(screen)[19]);
        at_wait(waits++);
    };
    vx::reset_state();
    out.status = platform::run_system(machine, vx::main);
    out.rows = HwRun::text_of(machine.screen);
    out.diagnostics = backend.diagnostics();
    return out;
}

inline CableRunResult run_program(platform::PortBackend& backend, platform::Clock& clock,
                                  std::vector<platform::Key> keys) {
    return run_program(backend, clock, std::move(keys), [](int) {});
}

// The ways out of a run that must give the device back: Esc, a signal, and
// a start that fails once the device is had (run false: the terminal could
// not be opened, and the backend goes without running the program).
struct WayOut {
    const char* what;
    std::vector<platform::Key> keys;
    bool run;
};
inline const std::vector<WayOut>& ways_out() {
    static const std::vector<WayOut> ways = {
        {"Esc", {keys::esc}, true},
        {"a signal", {keys::quit}, true},
        {"a start that fails after the device was had (the terminal cannot be opened)", {}, false},
    };
    return ways;
}

// The states the ID writer's lines go through in one READ of word (command
// framing, sixteen clocks in, CS down), from start, each line changed on its
// own and only the changes kept.
inline std::vector<std::uint8_t> word_read_lines(std::uint8_t start, int word) {
    constexpr std::uint8_t di = 0x01, cs = 0x04, sk = 0x08;
    std::vector<std::uint8_t> states;
    std::uint8_t now = start;
    auto set = [&](std::uint8_t mask, bool on) {
        const std::uint8_t next = on ? now | mask : now & ~mask;
        if (next != now) states.push_back(next);
        now = next;
    };
    set(cs, true);
    const int command = 0x180 + word;
    for (int bit = 8; bit >= 0; --bit) {
        set(di, command >> bit & 1);
        set(sk, false);
        set(sk, true);
    }
    set(sk, false);
    for (int n = 0; n < 16; ++n) {
        set(sk, true);
        set(sk, false);
    }
    set(cs, false);
    return states;
}

struct ImagePager;
// F1, Enter, F4, Enter, Esc wrote the default settings into the pager and
// read them back: every word stored in the image file, no protocol fault.
void expect_written_and_read(const CableRunResult& out, ImagePager& pager);

// The pager's EEPROM with its words in an image file under a tree of the test.
struct ImagePager {
    explicit ImagePager(platform::Clock& clock, unsigned twp_us = sim::Eeprom93C46::default_twp_us) {
        std::string error;
        file = sim::ImageFile::open(path(), words, error);
        if (!file) ADD_FAILURE() << error;
        chip = std::make_unique<sim::Eeprom93C46>(clock, twp_us, words, file.get());
    }
    std::string path() const { return tree.root() + "/pager.img"; }
    // The words the image file holds now.
    sim::Words stored() const {
        sim::Words stored{};
        if (auto why = image::read_file(path(), stored)) ADD_FAILURE() << *why;
        return stored;
    }

    FakeTree tree;
    sim::Words words{};
    std::unique_ptr<sim::ImageFile> file;
    std::unique_ptr<sim::Eeprom93C46> chip;
};

inline void expect_written_and_read(const CableRunResult& out, ImagePager& pager) {
    EXPECT_TRUE(out.shown("    Write OK! Press any key to continus"));
    EXPECT_TRUE(out.shown("   Read OK ! Press any Key to Continus"));
    EXPECT_EQ(pager.chip->word(19), 0xAAAA);  // the image marker
    EXPECT_EQ(pager.chip->word(12), 0x0931);  // the start frequency's digits
    EXPECT_EQ(pager.chip->completed_writes(), 60u);
    EXPECT_EQ(pager.stored(), pager.chip->words());
    EXPECT_TRUE(pager.chip->faults().empty()) << pager.chip->faults().front().what;
    EXPECT_TRUE(out.diagnostics.empty());
}

// A bench whose device cannot be had: the run shows the warning screen and
// ends with status 0, and one line says why, with every piece in it.
// Returns the backend, still holding whatever it holds.
template <typename Bench>
std::unique_ptr<platform::PortBackend> expect_the_warning_and_one_line(Bench& b,
                                                                       const std::vector<std::string>& pieces) {
    auto backend = b.open();
    if (!backend) {
        ADD_FAILURE() << b.error;
        return backend;
    }
    const CableRunResult out = run_program(*backend, b.clock, {keys::esc});
    EXPECT_TRUE(out.warning_shown());
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.diagnostics.size(), 1u);
    const std::string line = out.diagnostics.empty() ? "" : out.diagnostics[0];
    for (const std::string& piece : pieces) EXPECT_TRUE(contains(line, piece)) << line;
    return backend;
}

}  // namespace vx::test
