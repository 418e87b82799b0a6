// Finding the FTDI chip that carries the ID writer and setting it up for
// synchronous bit-bang: the device VXPROG_FTDI names, or the one device of
// a kind that has synchronous bit-bang on eight pins.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adapter.h"
#include "adapters/ftdi/ftdi_clock.h"
#include "adapters/ftdi/ftdi_link.h"
#include "platform/lines/pin_map.h"
#include "platform/ports.h"

namespace vx::adapters::ftdi {

struct FtdiConfig {
    platform::PinMap pins;
    std::string device;  // VXPROG_FTDI in libftdi's syntax; empty: the one device that fits
    std::string serial;  // VXPROG_FTDI_SERIAL: the device with this USB serial; empty: as device says
    int channel = 0;     // VXPROG_FTDI_CHANNEL: 0 for A to 3 for D
    // VXPROG_FTDI_TIMING: the waits counted by the chip's bit-bang clock in
    // one stream of bytes (cable), or on the host, one transfer a change.
    bool host_timing = false;
    // VXPROG_CLIP_WAIT_US: a clip's pace; unset: the chip's own.
    std::optional<unsigned> clip_wait_us;
    // VXPROG_PINS=clip: the pins the ID writer's map gives CS, SK, DI and
    // DO, so that CS stays on a pin the UART only reads (its pull-down
    // keeps the chip deselected outside bit-bang mode).
    static constexpr const char* clip_pins_text = "CS=3,SK=4,DI=2,DO=6";
};

// SUPPLY and CS on pins that the chip's UART only reads, so that pull-downs
// keep the pager off and deselected whenever the cable is not in bit-bang
// mode; the UART drives 0 (TXD, idles high), 2 (RTS#) and 4 (DTR#).
extern const char* const default_ftdi_pins_text;
platform::PinMap default_ftdi_pins();

// What is wrong with a value of VXPROG_FTDI, VXPROG_FTDI_SERIAL, VXPROG_FTDI_CHANNEL or
// VXPROG_FTDI_TIMING, or nothing.
std::optional<std::string> parse_device(const std::string& value, FtdiConfig& config);
std::optional<std::string> parse_serial(const std::string& value, FtdiConfig& config);
std::optional<std::string> parse_channel(const std::string& value, FtdiConfig& config);
std::optional<std::string> parse_timing(const std::string& value, FtdiConfig& config);

#ifdef VXPROG_HAVE_LIBFTDI
// The adapter table's row of the cable.
const platform::Adapter<FtdiConfig>& ftdi_adapter();
#endif

// The port face with the cable at 0x378, on link. nullptr with error set
// when the settings cannot work (a pin the chip lacks, two devices that
// fit, a chip without synchronous bit-bang on eight pins, a channel it does
// not have); a device that is missing, forbidden or busy leaves the port
// answering nothing and says why in the face's diagnostics.
// checked, when given, gets what the check of the cable's clock found, also
// when it refused the cable.
std::unique_ptr<platform::PortBackend> open_ftdi(const FtdiConfig& config, std::unique_ptr<Link> link, platform::Clock& clock,
                                       std::string& error, ClockFinding* checked = nullptr);

// Each FTDI device on the USB buses, one line each, none of them opened for
// use: the cable's name (its chip, bus and device as lsusb shows them, its
// serial), VID:PID, and whether it has synchronous bit-bang on eight pins.
std::vector<std::string> survey_ftdi(Link& link);

}  // namespace vx::adapters::ftdi
