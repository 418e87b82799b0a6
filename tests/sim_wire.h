// Drivers for the simulated pager's lines in tests: Pins changes one line per
// call straight on a chip; ProgramLink drives the adapter's data register the
// way the program does (read the register, change one bit, write it back,
// millisecond waits, the ready poll), through the simulated bus and the port
// space, so each access costs its microsecond.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/ports.h"
#include "sim/eeprom93c46.h"
#include "sim/sim_bus.h"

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
    static constexpr std::uint8_t di = 0x01, cs = 0x04, sk = 0x08, supply = 0x30, data_out = 0x20;

    ProgramLink(platform::PortSpace& ports, platform::Clock& clock, std::uint16_t base = 0x378)
        : ports_(ports), clock_(clock), data_(base), status_(static_cast<std::uint16_t>(base + 1)) {}

    // The idle levels after start-up: CS, DI, SK low, then the two supply bits.
    void start_up() {
        ports_.out(data_, 0x57);
        low(cs), low(di), low(sk), high(0x10), high(0x20);
    }
    void shut_down() { low(cs), low(sk), low(0x10), low(0x20); }

    void send(bool b) {
        b ? high(di) : low(di);
        low(sk);
        clock_.delay_ms(1);
        high(sk);
        clock_.delay_ms(1);
    }
    void frame(unsigned value) {
        high(cs);
        clock_.delay_ms(1);
        for (unsigned mask = 0x100; mask; mask >>= 1) send(value & mask);
    }
    void wenp() { frame(0x130), low(cs), clock_.delay_ms(1); }
    void wdsp() { frame(0x100), low(cs), clock_.delay_ms(1); }

    std::uint16_t read_word(int w) {
        frame(0x180u + static_cast<unsigned>(w));
        std::uint16_t value = 0;
        low(sk);
        clock_.delay_ms(1);
        for (int n = 0; n < 16; ++n) {
            high(sk);
            clock_.delay_ms(1);
            if (ports_.in(status_) & data_out) value = static_cast<std::uint16_t>(value | 0x8000 >> n);
            low(sk);
            clock_.delay_ms(1);
        }
        low(cs);
        clock_.delay_ms(1);
        return value;
    }
    // One word of the write: WRITE, 16 data bits, CS and SK low, the ready
    // poll of at most 10000 status reads. False when the poll ran out.
    bool write_word(int w, std::uint16_t value) {
        frame(0x140u + static_cast<unsigned>(w));
        for (unsigned mask = 0x8000; mask; mask >>= 1) send(value & mask);
        low(cs), low(sk);
        clock_.delay_ms(1);
        high(cs);
        for (int reads = 1; reads <= 10000; ++reads) {
            if (ports_.in(status_) & data_out) {
                low(cs);
                clock_.delay_ms(1);
                return true;
            }
        }
        low(cs), low(sk);
        return false;
    }
    std::uint8_t data() { return ports_.in(data_); }

private:
    void high(std::uint8_t mask) { ports_.out(data_, static_cast<std::uint8_t>(ports_.in(data_) | mask)); }
    void low(std::uint8_t mask) { ports_.out(data_, static_cast<std::uint8_t>(ports_.in(data_) & ~mask)); }

    platform::PortSpace& ports_;
    platform::Clock& clock_;
    std::uint16_t data_, status_;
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
