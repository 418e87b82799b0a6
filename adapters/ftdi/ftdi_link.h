// The few calls of an FTDI USB chip that the cable needs, after libftdi's
// own: listing the devices, opening one, synchronous bit-bang, the latency
// timer, the bit-bang rate, bulk writes and reads, and a read of the pins.
// The program runs on libftdi; the tests run on a model of the chip.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/device_result.h"

namespace vx::adapters::ftdi {

// libftdi's chip types (enum ftdi_chip_type), in its order.
enum class Chip { am, bm, c2232, r, h2232, h4232, h232, x230, unknown };

const char* chip_name(Chip chip);
// Synchronous bit-bang on eight pins: FT232R, FT232H, FT2232H, FT4232H.
bool syncbb_on_eight_pins(Chip chip);
// The channels of a chip: A to D on an FT4232H, A and B on an FT2232, one else.
int channels(Chip chip);
// The data bytes of one USB packet: 510 on the high-speed parts, 62 else
// (each packet also carries two status bytes).
int packet_data(Chip chip);

struct Device {
    int bus = 0;
    int address = 0;
    std::uint16_t vid = 0, pid = 0;
    std::string serial;  // empty: none, or it could not be read
    Chip chip = Chip::unknown;
};

// The one way a cable is named in messages, e.g. "FTDI FT232R, bus 001
// device 004, serial A10K3": bus and device as lsusb shows them, the serial
// (which the device reports: control bytes are escaped) left out when it
// could not be read.
std::string cable_name(const Device& device);

using Failure = platform::DeviceFailure;
using Result = platform::DeviceResult;

// libftdi's values for ftdi_set_bitmode.
inline constexpr std::uint8_t bitmode_reset = 0x00, bitmode_syncbb = 0x04;

class Link {
public:
    virtual ~Link() = default;
    // Every FTDI device on the machine's buses.
    virtual Result list(std::vector<Device>& devices) = 0;
    // Opens the device that description names in libftdi's syntax (d:BUS/DEV,
    // i:VID:PID, i:VID:PID:INDEX, s:VID:PID:SERIAL) on channel 0 (A) to 3 (D).
    // The serial driver that the kernel had on the interface is put back when
    // the link is closed.
    virtual Result open(const std::string& description, int channel) = 0;
    // The open device: where it is on the buses, its IDs, its serial (empty
    // when it cannot be read) and the chip as libftdi took it at open.
    virtual Device opened() = 0;
    Chip chip() { return opened().chip; }
    // These give 0 (or the byte count) on success, a negative code of
    // libftdi's on failure; error_text() then says what failed.
    virtual int set_latency_timer(unsigned char ms) = 0;
    virtual int set_bitmode(std::uint8_t outputs, std::uint8_t mode) = 0;
    // The bit-bang rate as libftdi takes it (it multiplies it by 4 in
    // bit-bang mode).
    virtual int set_baudrate(int rate) = 0;
    virtual int write(const std::uint8_t* bytes, int count) = 0;
    // As ftdi_read_data: up to count bytes; fewer when the chip sent a packet
    // with no data in it.
    virtual int read(std::uint8_t* bytes, int count) = 0;
    // The size of the bulk reads under read(), status bytes included (as
    // ftdi_read_data_set_chunksize). A read of whole packets ends with its
    // last packet instead of waiting for a short one.
    virtual int set_read_chunk(int bytes) {
        (void)bytes;
        return 0;
    }
    // One bulk read of one packet: the data bytes it brought, the status
    // bytes taken off (0 when the chip had none to send: a packet is short
    // when the chip sent every answer it held), nothing kept for a later
    // read. Only before the first read().
    virtual int read_packet(std::uint8_t* bytes, int max) {
        (void)bytes;
        (void)max;
        return -1;
    }
    // The pins as they are at the moment the request reaches the chip.
    virtual int read_pins(std::uint8_t& pins) = 0;
    virtual std::string error_text() = 0;
    // Closes the device; nothing happens when none is open.
    virtual void close() = 0;
};

// The link on libftdi, or nullptr when the program was built without it.
std::unique_ptr<Link> make_libftdi_link();

}  // namespace vx::adapters::ftdi
