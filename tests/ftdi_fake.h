// A model of an FTDI chip in synchronous bit-bang mode on its USB bus, with
// the ID writer on its pins. Every USB transfer (a bulk write, a bulk read,
// a control request) costs transfer_us of the host's clock: 125 us on a
// high-speed bus, 1 ms on a full-speed one. The bytes of a write reach the
// chip when its transfer ends; the chip puts them on the pins one tick of
// its bit-bang clock apart, and for each keeps an answer, the pins as they
// were just before it. Answers stay in the chip until a read asks for them,
// and even then only leave once a packet's worth is there or the latency
// timer has run out since the last packet. A read of the pins samples them
// when its request reaches the chip.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_link.h"
#include "platform/clock.h"
#include "tests/cable_writer.h"

namespace vx::test {

// The time at the chip's pins, which runs ahead of or behind the host's
// clock by what is still on the bus. The EEPROM and the ID writer read it.
class ChipClock final : public platform::Clock {
public:
    std::uint64_t now_us() override { return t_; }
    void delay_ms(unsigned ms) override { t_ += std::uint64_t{ms} * 1000; }
    void delay_until_us(std::uint64_t t) override { t_ = t > t_ ? t : t_; }
    void port_access() override {}
    void set(std::uint64_t t) { t_ = t; }

private:
    std::uint64_t t_ = 0;
};

class FakeFtdi final : public adapters::ftdi::Link {
public:
    struct Entry {
        adapters::ftdi::Device device;
        adapters::ftdi::Failure open_failure = adapters::ftdi::Failure::none;
        std::string open_text;
        bool has_writer = false;  // the ID writer is on this one's pins
    };

    explicit FakeFtdi(platform::VirtualClock& host) : host_(host) {}

    // The buses. By default one FT232R with the ID writer on it.
    std::vector<Entry> devices{{{1, 4, 0x0403, 0x6001, "A10K3", adapters::ftdi::Chip::r}, {}, {}, true}};
    CableWriter* writer = nullptr;
    unsigned transfer_us = 125;
    // A transfer also waits for the host's scheduler and the bus: up to a
    // quarter of transfer_us more, drawn from a seeded generator so that a
    // run repeats. Equal costs would hide a wait counted from the call.
    std::uint32_t jitter_seed = 1;
    // The chip's bit-bang clock against its nominal rate: 1.05 runs 5 % fast.
    double clock_speed = 1.0;
    // Bytes of answers the chip can hold (an FT232R has 256).
    std::size_t answer_room = 256;
    // The device goes away at the write call with this number (from 0).
    long gone_at_write = -1;
    // A control request the chip refuses ("latency", "bitmode", "baudrate"),
    // with libftdi's words for it.
    std::string refuse, refuse_text;
    // libusb cannot list the buses: what list() gives.
    adapters::ftdi::Result list_result;
    // A chip that never sends its answers back (one not in synchronous mode).
    bool mute = false;
    // What the chip's output latch holds when bit-bang mode is chosen.
    std::uint8_t latch_at_start = 0x00;

    // The calls as lines, e.g. "open d:1/4 A", "write 2", "read_pins = 0x7f".
    std::vector<std::string> log;
    std::vector<std::string> misuse;
    unsigned long transfers = 0;
    // Of those: bulk writes, bulk reads, and control requests (the pins
    // read, the mode, the rate, the latency timer).
    unsigned long write_transfers = 0, read_transfers = 0, control_transfers = 0;
    // When each read of the pins sampled them, at the chip.
    std::vector<std::uint64_t> samples_us;
    ChipClock& chip_clock() { return chip_; }
    // Lets the chip put out every byte it holds, as it will before the
    // host's next transfer could reach it, so that a test sees them all.
    void settle() {
        if (!pending_.empty()) run_to(pending_.back().t_us);
    }
    bool is_open() const { return open_ >= 0; }
    bool in_bitbang() const { return syncbb_; }
    int bitbang_rate() const { return rate_; }

    adapters::ftdi::Result list(std::vector<adapters::ftdi::Device>& out) override;
    adapters::ftdi::Result open(const std::string& description, int channel) override;
    adapters::ftdi::Device opened() override;
    int set_latency_timer(unsigned char ms) override;
    int set_bitmode(std::uint8_t outputs, std::uint8_t mode) override;
    int set_baudrate(int rate) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* bytes, int count) override;
    int read_pins(std::uint8_t& pins) override;
    std::string error_text() override { return error_; }
    void close() override;

private:
    struct Timed {
        std::uint64_t t_us;
        std::uint8_t byte;
    };
    // One USB transfer from now, counted in kind; returns when it ends.
    std::uint64_t transfer(unsigned long& kind);
    bool gone(const char* what);
    // Runs the chip up to t: every byte due by then goes on the pins.
    void run_to(std::uint64_t t);
    std::uint8_t pins();
    double tick_us() const;

    platform::VirtualClock& host_;
    ChipClock chip_;
    int open_ = -1;
    bool syncbb_ = false;
    bool gone_ = false;
    std::uint8_t outputs_ = 0;
    std::uint8_t latch_ = 0;
    int rate_ = 9600;
    std::uint64_t latency_us_ = 16000;
    std::uint64_t last_send_us_ = 0;
    double last_tick_us_ = 0;
    long writes_ = 0;
    std::deque<Timed> pending_;  // bytes in the chip, not yet on the pins
    std::deque<Timed> answers_;  // answers in the chip, not yet sent
    std::string error_;
};

}  // namespace vx::test
