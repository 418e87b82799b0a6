#include "tests/fuzz/session.h"

#include <array>
#include <cstdio>
#include <memory>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/bench_config.h"
#include "sim/pager.h"
#include "sim/sim_bus.h"

namespace vx::fuzz {
namespace {

using sim::Words;

constexpr std::uint8_t extended_keys[16] = {59, 60, 62, 63, 64, 72, 80, 75, 77, 71, 83, 25, 68, 73, 79, 61};

struct Bench {
    sim::PagerConfig settings;
    platform::SystemSettings system;
    std::vector<sim::SimPort> ports{{0x378, sim::SimDevice::adapter}};
    bool do_trusted = true;
    bool glitch = false;
    int image = 0;  // 0 erased, 1 written by this program, 2 locked
};

Bench bench_of(std::uint8_t config) {
    Bench b;
    sim::PagerConfig& s = b.settings;
    s.twp_us = 500;
    b.system.unlock_code = unlock_code;
    b.system.verify_full = (config & 0x08) != 0;
    static constexpr long counts[4] = {10, 20, 30, 45};
    const long n = counts[(config >> 6) & 3];
    switch (config & 7) {
    case 1: s.pager_none = true; b.do_trusted = false; break;
    case 2: s.faults.do_stuck = 0; break;
    case 3: s.faults.do_stuck = 1; b.do_trusted = false; break;
    case 4: s.faults.flip_rate = 0.001; s.faults.flip_seed = config; b.do_trusted = false; break;
    case 5: s.faults.unplug_after = n; b.do_trusted = false; break;
    case 6: s.faults.glitch_after = n; b.glitch = true; break;
    default: break;
    }
    b.image = ((config >> 4) & 3) % 3;
    return b;
}

// An image as this program writes it: start settings, a greeting with bytes
// of every kind, 439.9875 MHz.
Words written_image() {
    Words w{};
    w.fill(0);
    w[0] = 0x8000 | (123456 >> 8);
    w[1] = (123456 & 0xFF) << 8;
    w[8] = 0x9000;
    w[9] = 0x5AA5;
    w[12] = 0x0439;
    w[13] = 0x9875;
    w[16] = 0xD058;
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    w[17] = static_cast<std::uint16_t>(sum);
    w[19] = 0xAAAA;
    for (int k = 22; k < 54; ++k) w[k] = static_cast<std::uint16_t>(0x2020 + k * 0x0101);
    w[22] = 0x0107;  // control codes in the greeting
    w[55] = 0xCF82;
    w[56] = 0x8001;
    w[57] = 0x3548;
    for (int k = 60; k < 64; ++k) w[k] = 0xFFFF;
    return w;
}

bool allowed_outside_box(std::uint8_t c) {
    if (c >= 32 && c <= 126) return true;
    for (const std::uint8_t box : {0xDA, 0xC4, 0xBF, 0xC0, 0xD9, 0xB3, 0xCD})
        if (c == box) return true;
    return false;
}

bool row_starts(const platform::CellScreen& s, int y, const char* text) {
    for (int x = 1; *text; ++x, ++text)
        if (s.at(x, y).ch != static_cast<std::uint8_t>(*text)) return false;
    return true;
}

class Session {
public:
    Session(const Bench& bench, Outcome& outcome) : bench_(bench), out_(outcome) {}

    bool open() {
        std::string error;
        pager_ = sim::Pager::create(bench_.settings, clock_, error);
        if (!pager_) {
            out_.broken = "pager refused: " + error;
            return false;
        }
        if (sim::Eeprom93C46* chip = pager_->eeprom()) {
            const Words w = bench_.image == 0 ? erased() : written_image();
            for (int n = 0; n < 64; ++n) chip->set_word(n, w[n]);
            if (bench_.image == 2) chip->set_word(19, 0x5AA5);
            snapshot_ = chip->words();
        }
        bus_ = std::make_unique<sim::SimBus>(bench_.ports, pager_->lines());
        return true;
    }

    // Runs the program until the keys from next run out.
    void run(const std::uint8_t* data, std::size_t size) {
        std::size_t at = 0;
        while (at < size && out_.broken.empty()) {
            platform::HeadlessFrontEnd front(false);
            std::size_t pushed = at;
            while (pushed < size) {
                const std::uint8_t b = data[pushed++];
                if (b >= 0xF0)
                    front.push({0, extended_keys[b - 0xF0], false});
                else if (b == 0 && pushed < size)
                    front.push({0, data[pushed++], false});
                else
                    front.push({b, 0, false});
            }
            platform::Machine machine(front, *bus_, clock_);
            WriteWatch watch(*this, machine.screen);
            machine.ports.observe(&watch);
            machine.settings = bench_.system;
            front.at_wait = [&](const platform::CellScreen& screen) {
                ++out_.keys;
                check(screen);
            };
            const unsigned long before = out_.keys;
            reset_state();
            run_system(machine, vx::main);
            // A run that ended on Esc leaves the keys after it for the next.
            const unsigned long taken = out_.keys - before;
            at = advance(data, size, at, taken);
        }
    }

private:
    // Between key waits: the chip may complete a word write only while the
    // write's announcement stands on row 20.
    class WriteWatch final : public platform::PortObserver {
    public:
        WriteWatch(Session& session, const platform::CellScreen& screen) : session_(session), screen_(screen) {}
        void on_out(std::uint16_t, std::uint8_t, std::uint64_t) override {
            sim::Eeprom93C46* chip = session_.pager_->eeprom();
            if (!chip) return;
            const unsigned long writes = chip->completed_writes();
            if (writes != session_.writes_seen_ && !row_starts(screen_, 20, "   Write Start...  Please Wait !"))
                session_.broken("a word was written outside a write's announcement");
            session_.writes_seen_ = writes;
        }
        void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override {}

    private:
        Session& session_;
        const platform::CellScreen& screen_;
    };

    static Words erased() {
        Words w;
        w.fill(0xFFFF);
        return w;
    }

    // The input position after `keys` keys were taken.
    static std::size_t advance(const std::uint8_t* data, std::size_t size, std::size_t at, unsigned long keys) {
        for (unsigned long k = 0; k < keys && at < size; ++k) at += (data[at] == 0 && at + 1 < size) ? 2 : 1;
        return at < size ? at : size;
    }

    void broken(const std::string& what) {
        if (out_.broken.empty()) out_.broken = what + " (after " + std::to_string(out_.keys) + " keys)";
    }

    void check(const platform::CellScreen& s) {
        if (list < -2 || list > 13) broken("list out of range: " + std::to_string(list));
        if (s.cursor_x() < 1 || s.cursor_x() > 80 || s.cursor_y() < 1 || s.cursor_y() > 25) broken("cursor off the screen");
        // Cells change only with the screen's generation.
        if (s.generation() != checked_generation_) {
            checked_generation_ = s.generation();
            check_cells(s);
        }
        check_chip(s);
    }

    void check_cells(const platform::CellScreen& s) {
        for (int y = 1; y <= 25; ++y)
            for (int x = 1; x <= 80; ++x) {
                const platform::Cell& c = s.at(x, y);
                if (c.attr != 7 && c.attr != 9 && c.attr != 10 && c.attr != 12)
                    broken("attribute " + std::to_string(c.attr) + " at " + std::to_string(x) + "," + std::to_string(y));
                const bool in_box = x >= 31 && x <= 46 && y >= 14 && y <= 17;
                if (!in_box && !allowed_outside_box(c.ch))
                    broken("character " + std::to_string(c.ch) + " at " + std::to_string(x) + "," + std::to_string(y));
            }
    }

    void check_chip(const platform::CellScreen& s) {
        sim::Eeprom93C46* chip = pager_->eeprom();
        if (!chip) return;
        for (const sim::ProtocolFault& f : chip->faults())
            if (!(bench_.glitch && f.kind == sim::ProtocolFault::Kind::write_disabled))
                broken(std::string("protocol fault: ") + f.what);
        const bool write_ok = row_starts(s, 20, "    Write OK!");
        const bool write_outcome = write_ok || row_starts(s, 20, "    Write Error!");
        if (write_ok) ++out_.writes_ok;
        if (row_starts(s, 20, "    Write Error!")) ++out_.writes_failed;
        if (row_starts(s, 20, "   Read")) ++out_.reads;
        const Words now = chip->words();
        if (now != snapshot_ && !write_outcome) broken("the chip changed outside a write");
        if (write_outcome) check_write(now, write_ok);
        snapshot_ = now;
    }

    void check_write(const Words& chip, bool ok) {
        if (!ok || !bench_.do_trusted) return;
        if (write_timeout) broken("Write OK after a poll ran out");
        int first = 17, last = 17;
        if (bench_.system.verify_full)
            first = 0, last = 59;
        else if (!bench_.glitch)
            first = 0;
        for (int w = first; w <= last; ++w)
            if (chip[w] != (image_word(w) & 0xFFFF)) broken("Write OK but word " + std::to_string(w) + " differs");
    }

    const Bench& bench_;
    Outcome& out_;
    platform::VirtualClock clock_;
    std::unique_ptr<sim::Pager> pager_;
    std::unique_ptr<sim::SimBus> bus_;
    Words snapshot_{};
    std::uint64_t checked_generation_ = ~std::uint64_t{0};
    unsigned long writes_seen_ = 0;
};

}  // namespace

std::string describe_bench(std::uint8_t config) {
    const Bench b = bench_of(config);
    static constexpr const char* faults[8] = {"no fault", "no pager", "do=0", "do=1", "flip=0.001", "unplug", "glitch", "no fault"};
    static constexpr const char* images[3] = {"erased", "written", "locked"};
    return std::string(faults[config & 7]) + ", " + (b.system.verify_full ? "full" : "checksum") + ", " +
           images[b.image];
}

Outcome run_session(const std::uint8_t* data, std::size_t size) {
    Outcome out;
    if (size == 0) return out;
    const Bench bench = bench_of(data[0]);
    Session session(bench, out);
    if (session.open()) session.run(data + 1, size - 1);
    return out;
}

}  // namespace vx::fuzz
