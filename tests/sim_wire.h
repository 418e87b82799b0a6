// Drivers for the simulated pager's lines in tests: Pins changes one line per
// call straight on a chip; ProgramLink runs the program's own link (its line
// changes, millisecond waits and ready poll) on a port space of the test's,
// so the chip is driven exactly as the program drives it and each access
// costs its microsecond.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/clock.h"
#include "vxprog/conio.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "sim/eeprom93c46.h"
#include "sim/sim_bus.h"
#include "vxprog/idwriter.h"

namespace vx::test {

class Pins {
public:
    Pins(sim::MicrowireChip& chip, platform::VirtualClock& clock) : chip_(chip), clock_(clock) { apply(); }

    void power(bool on) { set(power_, on); }
    void cs(bool level) { set(cs_, level); }
    void sk(bool level) { set(sk_, level); }
    void di(bool level) { set(di_, level); }

    // DI, then SK low, then SK high, 1 ms apart: the chip takes DI.
    void bit(bool b) {
        di(b);
        sk(false);
        wait();
        sk(true);
        wait();
    }
    // CS high, then value's bits from bit (count - 1) down.
    void command(unsigned value, int count = 9) {
        cs(true);
        wait();
        for (int i = count - 1; i >= 0; --i) bit(value >> i & 1);
    }
    // SK low then high; DO as the chip drives it after the rising edge.
    int clock_in() {
        sk(false);
        wait();
        sk(true);
        wait();
        return chip_.data_out();
    }
    std::uint16_t word_in() {
        std::uint16_t w = 0;
        for (int i = 0; i < 16; ++i) w = static_cast<std::uint16_t>(w << 1 | (clock_in() == 1));
        return w;
    }
    void data(std::uint16_t value) {
        for (int i = 15; i >= 0; --i) bit(value >> i & 1);
    }
    void end() {
        cs(false);
        wait();
    }
    void ewen() { command(0x130), end(); }
    void ewds() { command(0x100), end(); }
    // A whole WRITE, its cycle started by CS falling.
    void write(int address, std::uint16_t value) {
        command(0x140u + static_cast<unsigned>(address));
        data(value);
        cs(false);
        sk(false);
    }
    std::uint16_t read(int address) {
        command(0x180u + static_cast<unsigned>(address));
        const std::uint16_t w = word_in();
        end();
        return w;
    }
    void wait(unsigned ms = 1) { clock_.delay_ms(ms); }

private:
    void set(bool& line, bool level) {
        line = level;
        apply();
    }
    void apply() { chip_.set_lines(power_, cs_, sk_, di_); }

    sim::MicrowireChip& chip_;
    platform::VirtualClock& clock_;
    bool power_ = true, cs_ = false, sk_ = false, di_ = false;
};

class ProgramLink {
public:
    static constexpr std::uint8_t di = idwriter::di, cs = idwriter::cs, sk = idwriter::sk;
    static constexpr std::uint8_t supply = idwriter::supply, data_out = idwriter::data_out;

    ProgramLink(platform::PortSpace& ports, platform::Clock& clock, std::uint16_t base = 0x378)
        : machine_(front_, ports, clock), base_(base) {}

    // The idle levels after start-up: CS, DI, SK low, then the two supply bits.
    void start_up() {
        const Use use(*this);
        outportb(base_, 0x57);
        line_low(cs), line_low(di), line_low(sk), line_high(idwriter::supply6), line_high(idwriter::supply7);
    }
    void shut_down() {
        const Use use(*this);
        line_low(cs), line_low(sk), line_low(idwriter::supply6), line_low(idwriter::supply7);
    }
    void wenp() {
        const Use use(*this);
        vx::wenp();
    }
    void wdsp() {
        const Use use(*this);
        vx::wdsp();
    }
    std::uint16_t read_word(int w) {
        const Use use(*this);
        std::uint32_t slot = 0;
        word_read(static_cast<std::uint16_t>(w), slot);
        return static_cast<std::uint16_t>(slot);
    }
    // One word of the write with its ready poll; false when the poll ran out.
    bool write_word(int w, std::uint16_t value) {
        const Use use(*this);
        return word_write(static_cast<std::uint16_t>(w), value);
    }
    std::uint8_t data() { return machine_.ports.in(base_); }

private:
    // The program's own link, run on this port for the length of one call.
    struct Use {
        explicit Use(ProgramLink& link) : scope(link.machine_) {
            lptdata = link.base_;
            lptstat = static_cast<std::uint16_t>(link.base_ + 1);
        }
        platform::MachineScope scope;
    };

    platform::HeadlessFrontEnd front_{false};
    platform::Machine machine_;
    std::uint16_t base_;
};

// A directory of its own under the test temporary directory, removed at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Whole-file helpers.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

}  // namespace vx::test
