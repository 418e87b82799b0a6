// The black CH341A programmer board as its USB host sees it, for the
// in-process tests and benches and for the suite's USB/IP server: the
// descriptors of the chip in its programmer mode (1a86:5512; the serial
// mode 5523 and the CH340's 7523 by option), the bulk endpoints 0x02 and
// 0x82 of 32 bytes, and the UIO stream command on its D lines as it runs.
//
// The UIO stream (WCH's CH341DLL.H, mCH341A_CMD_UIO_STREAM and its
// mCH341A_CMD_UIO_STM_* codes; WCH's example of the DLL drives a TLC1549
// with it): a packet of up to 32 bytes begins with 0xAB, then commands of
// one byte, each a code in bits 7-6 and a value in bits 5-0: 0x00 reads
// D7-D0 into one byte for the host, 0x40|d sets the directions of D5-D0
// (1: output), 0x80|d sets the outputs D5-D0, 0xC0|n waits n us; 0x20 ends
// the packet early. D6 and D7 are inputs only.
//
// What the chip's documents leave open, as this model takes it:
// - Commands other than a wait take no time: a wait is exactly its n us of
//   the board's clock, so a short wait shows at the pins undisguised.
// - The board takes a packet into its one-packet buffer once the packet
//   before has begun to run, and runs packets back to back: no gap between
//   them, the harshest case for the waits.
// - The bytes read are one stream to the host, up to 32 to an IN packet,
//   from whichever packets they came; the board holds in_buffer of them
//   unread. A packet that would read more than there is room for waits in
//   the buffer (the OUT endpoint NAKs) until the host has read: a host
//   that writes on without reading waits until its write times out.
// - Each transfer costs at least one 1 ms frame of the full-speed bus (and
//   up to a quarter more, from a seeded generator); 0 where a real stack
//   brings its own cost (USB/IP).
// - In the serial modes the vendor requests of the kernel's ch341 driver
//   are answered with zeros (its version as 0x30), so that it binds; the
//   UART is not modelled.
// - At power-up D0 to D5 are outputs, all high (D0 is the 25xx socket's
//   CS#, which idles high): a host must drive D0 low before anything else.
// Time is the host's, in microseconds, passed to every call; each call
// returns when its transfer is over.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/pins_clock.h"
#include "sim/usb_device.h"

namespace vx::sim::ch341a {

inline constexpr std::uint16_t vendor = 0x1a86;
inline constexpr std::uint16_t programmer_pid = 0x5512, serial_pid = 0x5523, ch340_pid = 0x7523;

struct BoardOptions {
    std::uint16_t pid = programmer_pid;
    unsigned transfer_us = 1000;
    std::uint32_t jitter_seed = 1;
    // The board's microsecond against nominal: 1.05 runs its waits 5 % short.
    double delay_speed = 1.0;
    std::size_t in_buffer = 32;
    std::uint16_t bcd_device = 0x0304;
};

class Board {
public:
    using Transfer = UsbTransfer;
    explicit Board(BoardOptions options);

    const BoardOptions& options() const { return opt_; }

    // The pins' side: on_pins(levels, t_us) when the driven D lines change
    // (bit n is Dn; an input is not driven and reads 0 here), read_pin(n)
    // for the level on a D line that is an input.
    std::function<void(std::uint8_t levels, std::uint64_t t_us)> on_pins;
    std::function<bool(int pin)> read_pin;
    // The time at the pins, where the running command stands.
    platform::Clock& pins_clock() { return pins_clock_; }

    std::vector<std::uint8_t> descriptor(std::uint8_t type, std::uint8_t index) const;
    Transfer control(const UsbSetup& setup, const std::vector<std::uint8_t>& data, std::uint64_t t_us);
    // On endpoint 0x02.
    Transfer bulk_out(const std::uint8_t* bytes, std::size_t count, std::uint64_t t_us,
                      std::uint64_t timeout_us = 5'000'000);
    // On endpoint 0x82: the bytes read, up to length, once there are any.
    Transfer bulk_in(std::size_t length, std::uint64_t t_us, std::uint64_t timeout_us = 5'000'000);

    // The board is pulled: every transfer fails from then on, the pins die.
    void unplug(std::uint64_t t_us);
    bool gone() const { return gone_; }
    // Runs every command due by t_us.
    void run_to(std::uint64_t t_us);

    std::uint8_t outputs() const { return latch_; }
    std::uint8_t directions() const { return dir_; }
    // Records: what a real board would not have done or the model cannot
    // run, and counts.
    std::vector<std::string> misuse;
    unsigned long packets = 0, commands = 0, reads = 0, transfers = 0;
    // When each read of the D lines was taken.
    std::vector<std::uint64_t>* read_log = nullptr;

private:
    struct Command {
        double at_us;
        std::uint8_t code;
    };
    struct Result {
        double at_us;
        std::uint8_t value;
    };

    std::uint64_t cost();
    bool schedule(const std::uint8_t* packet, std::size_t size, double start);
    void execute(const Command& c);
    void put_pins();

    BoardOptions opt_;
    PinsClock pins_clock_;
    std::uint32_t seed_;
    std::deque<Command> due_;        // commands taken, not yet run
    std::deque<Result> results_;     // bytes read, not yet sent
    std::size_t reserved_ = 0;       // bytes the taken packets will read, not yet sent
    double busy_until_ = 0;          // the end of the last packet taken
    double last_start_ = 0;          // when the last packet taken began to run
    std::uint8_t latch_ = 0x3F, dir_ = 0x3F;
    bool gone_ = false;
};

}  // namespace vx::sim::ch341a
