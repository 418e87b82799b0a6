// The few USB calls the CH341A board needs, on libusb-1.0: listing the
// boards (the chip in its programmer mode, and in the modes the adapter
// refuses by name), opening one by bus and device and claiming its
// interface, and bulk transfers on its two endpoints. The program runs on
// libusb; the tests run on the suite's model of the board.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/device_result.h"

namespace vx::adapters::ch341a {

inline constexpr std::uint16_t vendor = 0x1a86;
// The CH341A with its mode jumper at the programmer's position (EPP/MEM/
// I2C, where the UIO stream runs), the same chip at the serial position,
// and the CH340 serial chip.
inline constexpr std::uint16_t programmer_pid = 0x5512, serial_pid = 0x5523, ch340_pid = 0x7523;
// The bulk endpoints, 32 bytes each.
inline constexpr unsigned char out_endpoint = 0x02, in_endpoint = 0x82;

struct Board {
    int bus = 0;
    int address = 0;
    std::uint16_t pid = 0;
    std::uint16_t bcd_device = 0;  // the chip's release, e.g. 0x0304
};

// The one way a board is named in messages, e.g. "CH341A board, bus 001
// device 004", bus and device as lsusb shows them; the other IDs by what
// they are.
std::string board_name(const Board& board);
// Its release as the descriptor gives it, e.g. "3.04".
std::string board_version(const Board& board);

using platform::DeviceFailure;
using platform::DeviceResult;

class Link {
public:
    virtual ~Link() = default;
    // Every device of the vendor with one of the three product IDs.
    virtual DeviceResult list(std::vector<Board>& boards) = 0;
    // Opens the device at bus/address and claims its interface 0.
    virtual DeviceResult open(int bus, int address) = 0;
    // Bulk OUT on 0x02: the bytes sent, or a negative code (error_text says).
    virtual int write(const std::uint8_t* bytes, int count) = 0;
    // Bulk IN on 0x82: the bytes read (up to max), 0 when none came within
    // timeout_ms, or a negative code.
    virtual int read(std::uint8_t* bytes, int max, unsigned timeout_ms) = 0;
    virtual std::string error_text() = 0;
    // Releases the interface and closes the device; nothing when none is open.
    virtual void close() = 0;
};

// The link on libusb, or nullptr when the program was built without it.
std::unique_ptr<Link> make_libusb_link();

}  // namespace vx::adapters::ch341a
