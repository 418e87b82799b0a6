// An FTDI USB chip as its USB host sees it, for the in-process bench and
// for the USB/IP server of the test suite: the descriptors, the vendor
// requests of libftdi and of the kernel's ftdi_sio (reset and purge, modem
// and flow control, baud rate with FTDI's divisor encoding, latency timer,
// bit mode, pins, modem status, the configuration EEPROM), the bulk
// endpoints with the chip's buffers, and synchronous bit-bang on eight pins.
//
// Synchronous bit-bang (FTDI's knowledge base, "Synchronous Bit Bang Mode";
// AN232R-01): each byte from the host goes on the output pins at a tick of
// the bit-bang clock, no earlier than it reached the chip and no earlier
// than one tick after the byte before it. Just before it goes out the pins
// are read, and that sample is queued for the host. A byte is only clocked
// while there is room for its sample, so a host that does not read stops
// the clock; a host that does not write lets it run dry, and the pins hold.
//
// The IN endpoint sends packets of two modem-status bytes and up to
// packet-2 data bytes: a full packet as soon as there is one, a short one
// (the status bytes alone when there is nothing) once the latency timer has
// run out since the last packet.
//
// Time is the host's, in microseconds, passed to every call; each call
// returns when its transfer is over. A call never goes back in time.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/pins_clock.h"
#include "sim/usb_device.h"

namespace vx::sim::ftdi {

enum class Part { ft232r, ft232h, ft232bm, ft230x };

struct PartFacts {
    const char* name;
    std::uint16_t pid, bcd_device;
    bool high_speed;
    int packet;          // bulk wMaxPacketSize
    int ep0_packet;      // bMaxPacketSize0
    std::size_t rx_fifo;  // bytes from the host the chip holds
    std::size_t tx_fifo;  // samples for the host the chip holds
    int eeprom_words;
    bool syncbb;          // synchronous bit-bang on eight pins
    // The baud generator's base: 3 MHz (48 MHz / 16) on every part; the
    // H parts also run from 12 MHz when the divisor's bit 17 asks for it.
    bool has_12mhz;
    const char* product;
};

const PartFacts& facts(Part part);

struct ChipOptions {
    Part part = Part::ft232r;
    std::string serial = "A10K3";
    // What a transfer costs on the bus, and up to a quarter of it more,
    // drawn from a seeded generator. 0 where a real stack brings its own
    // cost (USB/IP).
    unsigned transfer_us = 1000;
    std::uint32_t jitter_seed = 1;
    // The chip's own clock against nominal: 1.0025 runs 0.25 % fast; from
    // speed_from_us after synchronous bit-bang is chosen on, nominal
    // before (a clock that drifts after it was checked).
    double clock_speed = 1.0;
    // What the output latch holds when bit-bang mode is chosen.
    std::uint8_t latch_at_start = 0x00;
    // The bit-bang clock as a multiple of the baud rate. FTDI's note on the
    // FT232R gives 16; public sources on the H-series parts (FT2232H,
    // FT4232H) give 5, and nothing found settles it for the FT232H, so the
    // model runs either.
    int bitbang_ratio = 16;
    std::uint64_t speed_from_us = 0;
};

using Setup = UsbSetup;

class Chip {
public:
    explicit Chip(ChipOptions options);

    const PartFacts& part() const { return facts_; }
    const ChipOptions& options() const { return opt_; }

    // The pins' side: on_pins(levels, t_us) when the output pins change
    // (bit n is pin n; a pin that is an input reads as its latch bit but is
    // not driven), read_pin(n) for the level an input pin sees.
    std::function<void(std::uint8_t levels, std::uint64_t t_us)> on_pins;
    std::function<bool(int pin)> read_pin;

    // The time at the pins: where the chip's clock stands when it puts a
    // byte out. Whatever sits on the pins reads its time here.
    platform::Clock& pins_clock() { return pins_clock_; }

    // The standard GET_DESCRIPTOR answers (device, configuration, string);
    // empty when the chip has none (the chip stalls).
    std::vector<std::uint8_t> descriptor(std::uint8_t type, std::uint8_t index) const;

    using Transfer = UsbTransfer;
    // A control transfer starting at t_us. data: the data stage of an OUT
    // request.
    Transfer control(const Setup& setup, const std::vector<std::uint8_t>& data, std::uint64_t t_us);
    // A bulk OUT transfer: ends once the chip has taken every byte; times
    // out (after timeout_us) when the chip's clock has stopped with its
    // buffer full.
    Transfer bulk_out(const std::uint8_t* bytes, std::size_t count, std::uint64_t t_us,
                      std::uint64_t timeout_us = 5'000'000);
    // A bulk IN transfer of up to length bytes (status bytes included): ends
    // with the first short packet or when length is reached.
    Transfer bulk_in(std::size_t length, std::uint64_t t_us, std::uint64_t timeout_us = 5'000'000);

    // The cable is pulled: every transfer fails from then on, the pins die.
    void unplug(std::uint64_t t_us);
    bool gone() const { return gone_; }
    // Runs the chip to t_us without the host: every byte due goes out.
    void run_to(std::uint64_t t_us);
    // Every byte the chip holds goes out as if the host read the samples
    // as they came.
    void drain_for_test();

    // What the host set.
    bool syncbb() const { return mode_ == 0x04; }
    std::uint8_t mode() const { return mode_; }
    std::uint8_t direction() const { return direction_; }
    std::uint16_t latency_ms() const { return latency_ms_; }
    // The bit-bang tick as the divisor sent and the ratio give it, at the
    // nominal clock.
    double tick_us() const { return tick_us_; }
    // The baud rate the divisor sent gives.
    double baud() const { return baud_; }
    std::uint32_t baud_divisor_eighths() const { return divisor_eighths_; }
    bool divisor_12mhz() const { return div_12mhz_; }
    std::uint16_t& eeprom_word(int n) { return eeprom_[static_cast<std::size_t>(n)]; }

    // Records. tick_log, when given, gets the time of every byte clocked
    // in synchronous bit-bang, in order: entry n is the n-th byte's tick,
    // when its sample was taken and it went on the pins.
    std::vector<std::uint64_t>* tick_log = nullptr;
    // When each READ_PINS sampled the pins.
    std::vector<std::uint64_t>* pin_read_log = nullptr;
    std::vector<std::string> requests;   // each control request, e.g. "SET_LATENCY_TIMER 1"
    std::vector<std::string> misuse;     // what a real chip would not have done
    unsigned long bytes_clocked = 0, packets_sent = 0, short_packets = 0, stalls = 0;
    std::size_t rx_pending() const { return rx_.size(); }
    std::size_t tx_pending() const { return tx_.size(); }

private:
    struct Byte {
        std::uint64_t arrival_us;
        std::uint8_t value;
    };

    std::uint64_t cost();
    // The tick of a byte clocked after one at t.
    double tick_at(double t) const;
    double next_tick() const;
    std::uint8_t sample();
    void put_pins(std::uint64_t t);
    void send_packet(std::vector<std::uint8_t>& out, std::size_t room, std::uint64_t t);
    std::uint64_t when_tx_reaches(std::size_t count) const;
    void set_baud(std::uint16_t value, std::uint16_t index);
    std::string name_request(const Setup& s) const;

    ChipOptions opt_;
    const PartFacts& facts_;
    PinsClock pins_clock_;
    std::uint32_t seed_;
    std::deque<Byte> rx_;         // from the host, not yet on the pins
    std::deque<std::uint8_t> tx_;  // samples for the host
    std::uint8_t latch_ = 0;
    std::uint8_t direction_ = 0;
    std::uint8_t mode_ = 0;
    bool configured_ = false;
    bool gone_ = false;
    std::uint16_t latency_ms_ = 16;
    std::uint32_t divisor_eighths_ = 0;
    bool div_12mhz_ = false;
    double tick_us_ = 0;
    double baud_ = 0;
    double last_tick_us_ = 0;
    std::uint64_t syncbb_since_us_ = 0;
    std::uint64_t clock_free_us_ = 0;  // the clock may not tick before this (it stopped on a full buffer)
    bool stopped_ = false;
    std::uint64_t last_packet_us_ = 0;
    std::uint16_t modem_ctrl_ = 0;
    std::vector<std::uint16_t> eeprom_;
};

// The divisor a baud rate needs on a part, encoded as SIO_SET_BAUDRATE takes
// it in wValue and wIndex (FTDI AN232B-05: a 14-bit integer part and a
// fraction of eighths in bits 14 to 16; on the H parts bit 17 selects the
// 12 MHz base). Gives the baud rate the chip will actually run.
double encode_divisor(Part part, double baud, std::uint16_t& value, std::uint16_t& index);

}  // namespace vx::sim::ftdi
