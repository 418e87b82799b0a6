#include "tests/fuzz/session.h"

#include <cmath>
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

enum class Fault : std::uint8_t { none, no_pager, do0, do1, flip, unplug, glitch, flip_glitch };

struct Bench {
    Fault fault = Fault::none;
    sim::PagerConfig settings;
    platform::SystemSettings system;
    std::vector<sim::SimPort> ports{{0x378, sim::SimDevice::adapter}};
    int image = 0;  // 0 erased, 1 written by this program, 2 locked

    bool flips() const { return settings.faults.flip_rate > 0; }
    bool glitch() const { return settings.faults.glitch_after > 0; }
    // DO at the adapter shows 1 whatever the chip does.
    bool no_chip() const { return settings.pager_none || settings.faults.do_stuck == 1; }
    // What a read fetches is what the chip holds, until an unplug.
    bool reads_trusted() const { return !no_chip() && settings.faults.do_stuck < 0 && !flips(); }
    // Nothing between the program and the chip can lose a word unseen, in
    // either verify mode: a poll runs out, or the read-back meets no chip.
    bool writes_strict() const { return !flips() && !glitch(); }
};

Bench bench_of(const std::uint8_t* h) {
    Bench b;
    sim::PagerConfig& s = b.settings;
    b.fault = static_cast<Fault>(h[0] & 7);
    b.system.unlock_code = unlock_code;
    b.system.verify_full = (h[0] & 0x08) != 0;
    b.image = ((h[0] >> 4) & 3) % 3;
    // On a log scale, as datasheets spread them: a slow chip is as likely
    // as a fast one to meet a fault.
    s.twp_us = static_cast<unsigned>(std::lround(500.0 * std::pow(20.0, h[1] / 255.0)));
    const double rate = 1e-5 * std::pow(1000.0, h[2] / 255.0);
    switch (b.fault) {
    case Fault::none: break;
    case Fault::no_pager: s.pager_none = true; break;
    case Fault::do0: s.faults.do_stuck = 0; break;
    case Fault::do1: s.faults.do_stuck = 1; break;
    case Fault::flip:
        s.faults.flip_rate = rate;
        s.faults.flip_seed = h[3] + 1u;
        break;
    case Fault::unplug: s.faults.unplug_after = 1 + h[2]; break;
    case Fault::glitch: s.faults.glitch_after = 1 + h[2]; break;
    case Fault::flip_glitch:
        s.faults.flip_rate = rate;
        s.faults.flip_seed = h[3] + 1u;
        s.faults.glitch_after = 1 + h[3];
        break;
    }
    return b;
}

std::uint16_t swap16(std::uint32_t w) { return static_cast<std::uint16_t>(((w & 0xFF) << 8) | ((w >> 8) & 0xFF)); }

std::uint16_t sum_0_to_16(const Words& w) {
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    return static_cast<std::uint16_t>(sum);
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
    w[17] = sum_0_to_16(w);
    w[19] = 0xAAAA;
    for (int k = 22; k < 54; ++k) w[k] = static_cast<std::uint16_t>(0x2020 + k * 0x0101);
    w[22] = 0x0107;  // control codes in the greeting
    w[55] = 0xCF82;
    w[56] = 0x8001;
    w[57] = swap16(PassWord);
    w[58] = 0x1234;
    w[18] = 0xBEEF;
    w[59] = 0x0F0F;
    for (int k = 60; k < 64; ++k) w[k] = 0xFFFF;
    return w;
}

// The sixty words a write must leave in the pager, from the settings as
// they stand, by the word map; words 18, 58 and 59 are those the last read
// fetched.
Words expected_image(const std::array<std::uint16_t, 3>& carried) {
    Words w{};
    w.fill(0xFFFF);
    const std::uint32_t addresses[4] = {code.addressA, code.addressB, code.addressC, code.addressD};
    for (int n = 0; n < 4; ++n) {
        const std::uint32_t a = addresses[n];
        // An address that a read brought in from a damaged image may lie
        // above 2097151: its high part is sent as it shifts.
        w[2 * n] = static_cast<std::uint16_t>((a >> 8) | (a > 7 ? 0x8000 : 0));
        w[2 * n + 1] = static_cast<std::uint16_t>((a & 0xFF) << 8);
    }
    for (const int k : {8, 9, 10, 11, 14, 15, 16}) w[k] = static_cast<std::uint16_t>(eepary[k + 1]);
    const std::int32_t d0 = valuex[0][0], d1 = valuex[0][1], d2 = valuex[0][2];
    const std::int32_t d4 = valuex[0][4], d5 = valuex[0][5], d6 = valuex[0][6], d7 = valuex[0][7];
    w[12] = static_cast<std::uint16_t>(((d0 * 16 + d1) * 16) | d2);
    w[13] = static_cast<std::uint16_t>(((((d4 * 16 + d5) * 16) | d6) * 16) | d7);
    w[17] = sum_0_to_16(w);
    w[18] = carried[0];
    w[19] = 0xAAAA;
    w[20] = 0;
    w[21] = 0;
    for (int line = 0; line < 4; ++line)
        for (int k = 0; k < 8; ++k)
            w[22 + 8 * line + k] = static_cast<std::uint16_t>((code.message[line][2 * k] & 0xFF) |
                                                              ((code.message[line][2 * k + 1] & 0xFF) << 8));
    // Until a frequency entry sets them, the counters are those of the
    // start frequency, 931.1625 MHz.
    const bool start_frequency = Frequncy == 931162.5f;
    const std::uint32_t n = start_frequency ? 72781 : N_Counter;
    const std::uint32_t r = start_frequency ? 640 : R_Counter;
    w[54] = static_cast<std::uint16_t>((n >> 8) & 0x0F00);
    w[55] = swap16(n & 0xFFFF);
    w[56] = swap16(r & 0xFFFF);
    w[57] = swap16(PassWord);
    w[58] = carried[1];
    w[59] = carried[2];
    return w;
}

// Simulated time as platform::VirtualClock keeps it: delays advance it at
// once, every port access costs 1 us. The chip model asks the time at every
// line change and status read, and the copy of VirtualClock's inline members
// this sanitized file would lend the whole link checks its vptr each time.
class SessionClock final : public platform::Clock {
public:
    __attribute__((no_sanitize("vptr", "address"))) std::uint64_t now_us() override { return now_us_; }
    __attribute__((no_sanitize("vptr", "address"))) void delay_ms(unsigned ms) override { now_us_ += std::uint64_t{ms} * 1000; }
    __attribute__((no_sanitize("vptr", "address"))) void delay_until_us(std::uint64_t t_us) override {
        if (t_us > now_us_) now_us_ = t_us;
    }
    __attribute__((no_sanitize("vptr", "address"))) void port_access() override { now_us_ += 1; }

private:
    std::uint64_t now_us_ = 0;
};

bool allowed_outside_box(std::uint8_t c) {
    if (c >= 32 && c <= 126) return true;
    for (const std::uint8_t box : {0xDA, 0xC4, 0xBF, 0xC0, 0xD9, 0xB3, 0xCD})
        if (c == box) return true;
    return false;
}

bool text_at(const platform::CellScreen& s, int x, int y, const std::string& text) {
    for (const char c : text) {
        if (x > 80 || s.at(x, y).ch != static_cast<std::uint8_t>(c)) return false;
        ++x;
    }
    return true;
}

bool row_starts(const platform::CellScreen& s, int y, const char* text) {
    for (int x = 1; *text; ++x, ++text)
        if (s.at(x, y).ch != static_cast<std::uint8_t>(*text)) return false;
    return true;
}

// The outcome row 20 shows, if any; the longer texts first where one
// begins with another.
std::optional<Seen> seen_on(const platform::CellScreen& s) {
    static constexpr std::pair<const char*, Seen> texts[] = {
        {"    Write OK! Press any key to continus", Seen::write_ok},
        {"    Write Error! Press any key to continus", Seen::write_error},
        {"   Read OK ! Checksum Error !", Seen::read_checksum},
        {"   Read OK ! Press any Key to Continus", Seen::read_ok},
        {"   Read Error! Press any Key to Continus", Seen::read_error},
        {"   Verify Error ! Press any Key to Continus", Seen::verify_error},
    };
    for (const auto& [text, seen] : texts)
        if (row_starts(s, 20, text)) return seen;
    return std::nullopt;
}

// What the screen must show after a read of these words: the place and the
// text of each value, and the greeting's cells.
std::string misshown(const platform::CellScreen& s, const Words& w) {
    struct Shown {
        int x, y;
        std::string text;
        const char* what;
    };
    std::vector<Shown> shown;
    static constexpr int address_places[4][3] = {{29, 4, 38}, {61, 4, 68}, {29, 5, 38}, {61, 5, 68}};
    static constexpr const char* address_names[4] = {"address A", "address B", "address C", "address D"};
    for (int n = 0; n < 4; ++n) {
        const auto [x, y, right] = address_places[n];
        std::string text = std::to_string((w[2 * n] & 0x7FFFu) * 256 + (w[2 * n + 1] >> 8));
        text.resize(static_cast<std::size_t>(right - x + 1), ' ');
        shown.push_back({x, y, text, address_names[n]});
    }
    // A word 16 with neither baud bit set prints no baud rate at all.
    static constexpr const char* bauds[4] = {nullptr, "2400", "512", "1200"};
    if (const char* baud = bauds[(w[16] >> 4) & 3]) shown.push_back({29, 8, baud, "baud rate"});
    shown.push_back({63, 8, (w[8] & 0x1000) ? "1" : "0", "antenna set"});
    shown.push_back({29, 9, (w[16] & 0x8000) ? "Negative" : "Positive", "polarity"});
    static constexpr const char* languages[8] = {"English", "France",  "German",  "Spanish",
                                                 "Swedish", "Italian", "Russian", "Latin"};
    shown.push_back({63, 9, languages[(w[16] >> 12) & 7], "language"});
    std::string frequency;
    for (const int shift : {8, 4, 0}) frequency += std::to_string((w[12] >> shift) & 0xF);
    frequency += '.';
    for (const int shift : {12, 8, 4, 0}) frequency += std::to_string((w[13] >> shift) & 0xF);
    shown.push_back({29, 10, frequency, "frequency"});
    for (const Shown& v : shown)
        if (!text_at(s, v.x, v.y, v.text)) return std::string(v.what) + " not shown as \"" + v.text + "\"";
    for (int line = 0; line < 4; ++line)
        for (int c = 0; c < 16; ++c) {
            const std::uint16_t word = w[22 + 8 * line + c / 2];
            const std::uint8_t ch = static_cast<std::uint8_t>(c % 2 ? word >> 8 : word & 0xFF);
            if (s.at(31 + c, 14 + line).ch != ch)
                return "greeting line " + std::to_string(line + 1) + " character " + std::to_string(c + 1) +
                       " not shown as " + std::to_string(ch);
        }
    return "";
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
            Words w = erased();
            if (bench_.image != 0) w = written_image();
            if (bench_.image == 2) w[19] = 0x5AA5;
            for (int n = 0; n < 64; ++n) chip->set_word(n, w[n]);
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
            PortWatch watch(*this, machine.screen);
            machine.ports.observe(&watch);
            machine.settings = bench_.system;
            front.at_wait = [&](const platform::CellScreen& screen) {
                ++out_.keys;
                check(screen);
            };
            const unsigned long before = out_.keys;
            reset_state();
            // A new start has read nothing yet.
            carried_ = {0, 0, 0};
            fetched_ = false;
            last_outcome_generation_ = ~std::uint64_t{0};
            run_system(machine, vx::main);
            // A run that ended on Esc leaves the keys after it for the next.
            const unsigned long taken = out_.keys - before;
            at = advance(data, size, at, taken);
        }
    }

private:
    // Between key waits: the chip may complete a word write only while the
    // write's announcement stands on row 20, and a read has fetched the
    // image once its announcement stood there.
    class PortWatch final : public platform::PortObserver {
    public:
        PortWatch(Session& session, const platform::CellScreen& screen) : session_(session), screen_(screen) {}
        // Called at every port access: kept free of the vptr check, like the
        // clock.
        __attribute__((no_sanitize("vptr"))) void on_out(std::uint16_t, std::uint8_t, std::uint64_t) override {
            // Row 20 is read again only when the screen has changed.
            if (screen_.generation() != generation_) {
                generation_ = screen_.generation();
                read_announced_ = row_starts(screen_, 20, "   Read Start ...");
                write_announced_ = row_starts(screen_, 20, "   Write Start...  Please Wait !");
            }
            if (read_announced_) session_.fetched_ = true;
            sim::Eeprom93C46* chip = session_.pager_->eeprom();
            if (!chip) return;
            const unsigned long writes = chip->completed_writes();
            if (writes != session_.writes_seen_ && !write_announced_)
                session_.broken("a word was written outside a write's announcement");
            session_.writes_seen_ = writes;
        }
        __attribute__((no_sanitize("vptr"))) void on_in(std::uint16_t, std::uint8_t, std::uint64_t) override {}

    private:
        Session& session_;
        const platform::CellScreen& screen_;
        std::uint64_t generation_ = ~std::uint64_t{0};
        bool read_announced_ = false, write_announced_ = false;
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

    bool unplugged() {
        const sim::ContactFaults* contact = pager_->contact_faults();
        return contact && contact->unplugged();
    }

    void check(const platform::CellScreen& s) {
        if (list < -2 || list > 13) broken("list out of range: " + std::to_string(list));
        if (s.cursor_x() < 1 || s.cursor_x() > 80 || s.cursor_y() < 1 || s.cursor_y() > 25) broken("cursor off the screen");
        // Cells change only with the screen's generation.
        if (s.generation() != checked_generation_) {
            checked_generation_ = s.generation();
            check_cells(s);
        }
        check_protocol();
        const std::optional<Seen> seen = seen_on(s);
        const bool new_outcome = seen && s.generation() != last_outcome_generation_;
        if (new_outcome) {
            last_outcome_generation_ = s.generation();
            ++out_.seen[static_cast<std::size_t>(*seen)];
        }
        sim::Eeprom93C46* chip = pager_->eeprom();
        const bool write_outcome = seen == Seen::write_ok || seen == Seen::write_error;
        if (chip) {
            const Words now = chip->words();
            if (now != snapshot_ && !write_outcome) broken("the chip changed outside a write");
            snapshot_ = now;
        }
        if (!new_outcome) return;
        if (write_outcome)
            check_write(*seen == Seen::write_ok);
        else
            check_read(s, *seen);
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

    // A false ready (a flip) sends the next command to a busy chip, which
    // may then take a later rising SK for a start bit and read the rest of
    // the exchange out of step; a glitch leaves the chip write-disabled. The
    // timing of the lines is the program's own on every bench.
    void check_protocol() {
        sim::Eeprom93C46* chip = pager_->eeprom();
        if (!chip) return;
        const auto& faults = chip->faults();
        for (; faults_seen_ < faults.size(); ++faults_seen_) {
            const sim::ProtocolFault& f = faults[faults_seen_];
            if (bench_.glitch() && f.kind == sim::ProtocolFault::Kind::write_disabled) continue;
            if (bench_.flips() && f.kind != sim::ProtocolFault::Kind::setup) continue;
            broken(std::string("protocol fault: ") + f.what);
        }
    }

    void check_write(bool ok) {
        sim::Eeprom93C46* chip = pager_->eeprom();
        if (ok && bench_.no_chip()) return broken("Write OK with no chip answering");
        if (!chip) return;
        const Words expected = expected_image(carried_);
        const Words& held = chip->words();
        if (!ok) {
            // A sound bench writes every time.
            if (bench_.fault == Fault::none || (bench_.fault == Fault::unplug && !unplugged()))
                broken("Write Error on a sound bench");
            return;
        }
        if (write_timeout) broken("Write OK after a poll ran out");
        const bool all = bench_.system.verify_full || bench_.writes_strict();
        // Word 17 is what even the checksum mode proves, whatever came before it.
        if (held[17] != expected[17])
            return broken("Write OK but word 17 holds " + std::to_string(held[17]) + ", not " +
                          std::to_string(expected[17]));
        for (int w = 0; w < 60; ++w) {
            if (held[w] == expected[w]) continue;
            if (all)
                return broken("Write OK but word " + std::to_string(w) + " holds " + std::to_string(held[w]) +
                              ", not " + std::to_string(expected[w]));
            ++out_.checksum_mode_blind;
            return;
        }
    }

    void check_read(const platform::CellScreen& s, Seen seen) {
        sim::Eeprom93C46* chip = pager_->eeprom();
        const bool fetched = fetched_;
        fetched_ = false;
        if (bench_.no_chip() && seen != Seen::read_error) return broken("a read with no chip answering not refused");
        if (!chip) return;
        const Words& held = chip->words();
        if (fetched) {
            // What the next write sends back in words 18, 58 and 59: the
            // chip's own words, or those of the read before when this read
            // kept them. Anything else is a word the link changed, and the
            // write would make the change for good. A DO held low reads
            // zeros that the screen cannot tell from a pager of zeros.
            const std::array<std::uint16_t, 3> slots = {static_cast<std::uint16_t>(eeprom[18]),
                                                        static_cast<std::uint16_t>(eeprom1[36]),
                                                        static_cast<std::uint16_t>(eeprom1[37])};
            const std::array<std::uint16_t, 3> chip_words = {held[18], held[58], held[59]};
            if (bench_.settings.faults.do_stuck == 0)
                carried_ = slots;
            else if (slots == chip_words)
                carried_ = chip_words;
            else if (slots != carried_)
                broken("a read took carried words " + std::to_string(slots[0]) + ", " + std::to_string(slots[1]) +
                       ", " + std::to_string(slots[2]) + " where the chip holds " + std::to_string(chip_words[0]) +
                       ", " + std::to_string(chip_words[1]) + ", " + std::to_string(chip_words[2]));
        }
        if (bench_.reads_trusted()) {
            Seen expected = Seen::read_ok;
            if (unplugged() || held[19] != 0xAAAA)
                expected = Seen::read_error;
            else if (held[57] != swap16(PassWord))
                expected = Seen::verify_error;
            else if (held[17] != sum_0_to_16(held))
                expected = Seen::read_checksum;
            if (seen != expected)
                return broken(std::string("read shows ") + seen_name(seen) + " where the chip gives " + seen_name(expected));
        }
        if (seen != Seen::read_ok) return;
        const std::string wrong = misshown(s, held);
        if (wrong.empty()) return;
        if (bench_.flips())
            ++out_.reads_misshown;
        else
            broken("Read OK but " + wrong);
    }

    const Bench& bench_;
    Outcome& out_;
    SessionClock clock_;
    std::unique_ptr<sim::Pager> pager_;
    std::unique_ptr<sim::SimBus> bus_;
    Words snapshot_{};
    std::uint64_t checked_generation_ = ~std::uint64_t{0};
    std::uint64_t last_outcome_generation_ = ~std::uint64_t{0};
    unsigned long writes_seen_ = 0;
    std::size_t faults_seen_ = 0;
    std::array<std::uint16_t, 3> carried_{};
    bool fetched_ = false;
};

}  // namespace

const char* seen_name(Seen s) {
    switch (s) {
    case Seen::read_ok: return "Read OK";
    case Seen::read_checksum: return "Read OK with Checksum Error";
    case Seen::read_error: return "Read Error";
    case Seen::verify_error: return "Verify Error";
    case Seen::write_ok: return "Write OK";
    case Seen::write_error: return "Write Error";
    case Seen::count: break;
    }
    return "?";
}

const char* fault_name(int kind) {
    static constexpr const char* names[fault_kinds] = {"no fault", "no pager", "do=0",   "do=1",
                                                       "flip",     "unplug",   "glitch", "flip+glitch"};
    return kind >= 0 && kind < fault_kinds ? names[kind] : "?";
}

std::string describe_bench(const std::uint8_t* data) {
    const Bench b = bench_of(data);
    static constexpr const char* images[3] = {"erased", "written", "locked"};
    const sim::SimFaults& f = b.settings.faults;
    char faults[96];
    switch (b.fault) {
    case Fault::none: std::snprintf(faults, sizeof faults, "no fault"); break;
    case Fault::no_pager: std::snprintf(faults, sizeof faults, "no pager"); break;
    case Fault::do0: std::snprintf(faults, sizeof faults, "do=0"); break;
    case Fault::do1: std::snprintf(faults, sizeof faults, "do=1"); break;
    case Fault::flip: std::snprintf(faults, sizeof faults, "flip=%.3g:%u", f.flip_rate, f.flip_seed); break;
    case Fault::unplug: std::snprintf(faults, sizeof faults, "unplug=%ld", f.unplug_after); break;
    case Fault::glitch: std::snprintf(faults, sizeof faults, "glitch=%ld", f.glitch_after); break;
    case Fault::flip_glitch:
        std::snprintf(faults, sizeof faults, "flip=%.3g:%u,glitch=%ld", f.flip_rate, f.flip_seed, f.glitch_after);
        break;
    }
    return std::string(faults) + ", twp " + std::to_string(b.settings.twp_us) + " us, " +
           (b.system.verify_full ? "full" : "checksum") + ", " + images[b.image];
}

Outcome run_session(const std::uint8_t* data, std::size_t size) {
    Outcome out;
    if (size < bench_bytes) return out;
    const Bench bench = bench_of(data);
    out.fault = static_cast<int>(bench.fault);
    Session session(bench, out);
    if (session.open()) session.run(data + bench_bytes, size - bench_bytes);
    return out;
}

}  // namespace vx::fuzz
