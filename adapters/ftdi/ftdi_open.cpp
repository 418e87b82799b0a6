#include "adapters/ftdi/ftdi_open.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "adapters/ftdi/ftdi_clock.h"
#include "adapters/ftdi/ftdi_lines.h"
#include "adapters/ftdi/ftdi_stream.h"
#include "platform/lines/cable_face.h"
#include "platform/lines/clip_lines.h"
#include "platform/voice.h"

namespace vx::adapters::ftdi {

const char* const default_ftdi_pins_text = "DI=2,LOOP_OUT=0,CS=3,SK=4,SUPPLY=5,DO=6,LOOP_IN=1";

platform::PinMap default_ftdi_pins() {
    platform::PinMap map;
    (void)platform::parse_pin_map(default_ftdi_pins_text, map);
    return map;
}

namespace {

// A number as libftdi reads it: IDs and the index with strtoul's base 0
// (0x0403, 1027 or 02003), bus and device in decimal, as lsusb shows them
// (008/009).
bool number(const std::string& text, unsigned long max, int base = 0) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && v <= max;
}

std::vector<std::string> fields(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon - from));
        if (colon == std::string::npos) return parts;
        from = colon + 1;
    }
}

bool valid_description(const std::string& v) {
    if (v.size() < 3 || v[1] != ':') return false;
    const std::string rest = v.substr(2);
    if (v[0] == 'd') {
        const std::size_t slash = rest.find('/');
        return slash != std::string::npos && number(rest.substr(0, slash), 255, 10) &&
               number(rest.substr(slash + 1), 255, 10);
    }
    if (v[0] == 'i') {
        const std::vector<std::string> f = fields(rest);
        return (f.size() == 2 || f.size() == 3) && number(f[0], 0xFFFF) && number(f[1], 0xFFFF) &&
               (f.size() == 2 || number(f[2], 255));
    }
    if (v[0] == 's') {
        const std::size_t a = rest.find(':');
        const std::size_t b = a == std::string::npos ? a : rest.find(':', a + 1);
        return b != std::string::npos && number(rest.substr(0, a), 0xFFFF) &&
               number(rest.substr(a + 1, b - a - 1), 0xFFFF) && b + 1 < rest.size();
    }
    return false;
}

// A device as the survey and the listings show it.
std::string shown(const Device& d) {
    char ids[16];
    std::snprintf(ids, sizeof ids, ", %04x:%04x, ", d.vid, d.pid);
    return cable_name(d) + (d.serial.empty() ? ", no serial read" : "") + ids +
           (syncbb_on_eight_pins(d.chip) ? "synchronous bit-bang on eight pins" : "no synchronous bit-bang on eight pins");
}

std::string listing(const std::vector<Device>& devices) {
    if (devices.empty()) return "no FTDI device at all on the USB buses";
    std::string text = "FTDI devices seen: ";
    for (std::size_t k = 0; k < devices.size(); ++k) text += (k ? "; " : "") + shown(devices[k]);
    return text;
}

std::string advice(Failure f) {
    switch (f) {
    case Failure::permission:
        return "give the operator the device: the udev rule of doc/adapters.md puts FTDI chips in the plugdev group (add "
               "the user to it and log in again), or run as root";
    case Failure::busy:
        return "another program holds the interface (a serial terminal, another programmer); end it, or choose "
               "another channel with VXPROG_FTDI_CHANNEL";
    case Failure::not_found:
        return "check the cable and VXPROG_FTDI (lsusb lists bus, device and IDs)";
    default:
        return "replug the cable and check the kernel log (dmesg)";
    }
}

std::string channel_refusal(int channel, const Device& d) {
    const int n = channels(d.chip);
    return std::string("VXPROG_FTDI_CHANNEL=") + static_cast<char>('A' + channel) + ": " + cable_name(d) + " has " +
           (n == 1 ? std::string("channel A only") : "channels A to " + std::string(1, static_cast<char>('A' + n - 1)));
}

}  // namespace

std::vector<std::string> survey_ftdi(Link& link) {
    std::vector<Device> devices;
    const Result r = link.list(devices);
    if (!r) return {"the USB buses cannot be listed: " + r.text + "; " + advice(r.failure)};
    if (devices.empty()) return {"no FTDI device at all on the USB buses"};
    std::vector<std::string> lines;
    for (const Device& d : devices) lines.push_back(shown(d));
    return lines;
}

std::optional<std::string> parse_device(const std::string& value, FtdiConfig& config) {
    if (!valid_description(value))
        return platform::bad_value("VXPROG_FTDI", value,
                         "give d:BUS/DEV, i:VID:PID, i:VID:PID:INDEX or s:VID:PID:SERIAL, as libftdi takes them "
                         "(lsusb shows bus, device and IDs), e.g. i:0x0403:0x6001");
    config.device = value;
    return std::nullopt;
}

std::optional<std::string> parse_serial(const std::string& value, FtdiConfig& config) {
    if (value.size() > 126 || !std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        return platform::bad_value("VXPROG_FTDI_SERIAL", value,
                                   "give the cable's USB serial as ports lists it (printable ASCII, no blank)");
    config.serial = value;
    return std::nullopt;
}

std::optional<std::string> parse_channel(const std::string& value, FtdiConfig& config) {
    if (value.size() != 1 || value[0] < 'A' || value[0] > 'D')
        return platform::bad_value("VXPROG_FTDI_CHANNEL", value,
                         "give A, B, C or D, the channel of a chip with more than one (FT2232H: A, B; FT4232H: A to D)");
    config.channel = value[0] - 'A';
    return std::nullopt;
}

std::optional<std::string> parse_timing(const std::string& value, FtdiConfig& config) {
    if (value != "cable" && value != "host")
        return platform::bad_value("VXPROG_FTDI_TIMING", value,
                         "give cable (the chip's bit-bang clock keeps the waits) or host (the host times every wait, "
                         "for a cable whose clock is suspect)");
    config.host_timing = value == "host";
    return std::nullopt;
}

namespace {

using platform::OpenStop;

// The bit of each output line, or the refusal of a pin the chip lacks.
std::optional<OpenStop> output_bits(const platform::PinMap& pins, std::uint8_t& outputs) {
    for (const platform::PinAssignment& p : pins.pins) {
        if (p.number < 0 || p.number > 7)
            return platform::refusal("VXPROG_PINS=" + platform::pin_map_text(pins) + ": " + p.line + "=" + p.pin +
                                     " is not a bit-bang pin of an FTDI chip: give 0 to 7 (FT232R: 0 TXD, 1 RXD, 2 "
                                     "RTS#, 3 CTS#, 4 DTR#, 5 DSR#, 6 DCD#, 7 RI#; H-series: ADBUS0 to ADBUS7)");
        if (p.output()) outputs |= static_cast<std::uint8_t>(1u << p.number);
    }
    return std::nullopt;
}

// The device to open: libftdi's selector of it, and its name until it is
// open (what VXPROG_FTDI asked for, or the cable found).
struct Choice {
    std::string description;
    std::string name;
};

constexpr const char* choose_one = "choose one with VXPROG_FTDI (d:BUS/DEV, or s:VID:PID:SERIAL) or VXPROG_FTDI_SERIAL";

// The device of the serial asked for, among those on the buses: a serial
// is the maker's, and the same on every port the cable is plugged into.
std::optional<OpenStop> device_of_serial(const FtdiConfig& config, const std::vector<Device>& devices, Choice& choice) {
    const std::string asked = "VXPROG_FTDI_SERIAL=" + platform::shown_value(config.serial);
    std::vector<const Device*> fit;
    for (const Device& d : devices)
        if (d.serial == config.serial) fit.push_back(&d);
    if (fit.empty()) return platform::unavailable(asked + ": no FTDI device has this serial; " + listing(devices));
    if (fit.size() > 1)
        return platform::refusal(asked + ": more than one FTDI device has this serial; choose one with "
                                         "VXPROG_FTDI=d:BUS/DEV; " + listing(devices));
    const Device& d = *fit[0];
    if (config.channel >= channels(d.chip)) return platform::refusal(channel_refusal(config.channel, d));
    choice = {"d:" + std::to_string(d.bus) + "/" + std::to_string(d.address), cable_name(d)};
    platform::say_at(platform::Level::narrative, choice.name + ": opening it, the FTDI device of " + asked);
    return std::nullopt;
}

// The device VXPROG_FTDI or VXPROG_FTDI_SERIAL names, or else the one
// device on the buses with synchronous bit-bang on eight pins.
std::optional<OpenStop> choose_device(const FtdiConfig& config, Link& link, Choice& choice) {
    if (!config.device.empty() && !config.serial.empty())
        return platform::refusal("VXPROG_FTDI=" + platform::shown_value(config.device) + " and VXPROG_FTDI_SERIAL=" +
                                 platform::shown_value(config.serial) + " both choose the cable; give one of them");
    if (!config.device.empty()) {
        choice = {config.device, "VXPROG_FTDI=" + platform::shown_value(config.device)};
        platform::say_at(platform::Level::narrative, choice.name + ": opening the device it names");
        return std::nullopt;
    }
    std::vector<Device> devices;
    if (const Result listed = link.list(devices); !listed)
        return platform::unavailable("cannot list the USB devices: " + listed.text + "; " + advice(listed.failure));
    platform::say_at(platform::Level::narrative, listing(devices));
    if (!config.serial.empty()) return device_of_serial(config, devices, choice);
    std::vector<const Device*> fit;
    for (const Device& d : devices)
        if (syncbb_on_eight_pins(d.chip)) fit.push_back(&d);
    if (fit.empty())
        return platform::unavailable(
            "no FTDI device with synchronous bit-bang on eight pins (FT232R, FT232H, FT2232H, FT4232H); " +
            listing(devices));
    if (fit.size() > 1)
        return platform::refusal(std::string("more than one FTDI device could be the cable; ") + choose_one + "; " +
                                 listing(devices));
    const Device& d = *fit[0];
    if (config.channel >= channels(d.chip)) return platform::refusal(channel_refusal(config.channel, d));
    choice = {"d:" + std::to_string(d.bus) + "/" + std::to_string(d.address), cable_name(d)};
    platform::say_at(platform::Level::narrative,
                     choice.name + ": opening it, the one FTDI device with synchronous bit-bang on eight pins");
    return std::nullopt;
}

// Why the device chosen did not open, with the devices there are when the
// one VXPROG_FTDI named is not among them.
OpenStop unopened(const FtdiConfig& config, Link& link, const std::string& name, const Result& opened) {
    std::string line = name + ": cannot open the device: " + opened.text + "; " + advice(opened.failure);
    if (opened.failure == Failure::not_found && !config.device.empty()) {
        std::vector<Device> seen;
        if (link.list(seen)) line += "; " + listing(seen);
    }
    return platform::unavailable(line);
}

// What the device opened lacks for the cable: synchronous bit-bang on
// eight pins, or the channel asked for.
std::optional<OpenStop> unfit(const FtdiConfig& config, const Device& found) {
    if (!syncbb_on_eight_pins(found.chip))
        return platform::refusal(
            cable_name(found) +
            (config.device.empty() ? "" : " (VXPROG_FTDI=" + platform::shown_value(config.device) + ")") +
            " has no synchronous bit-bang on eight pins (an FT232BM shares the FT232R's product ID); use an "
            "FT232R, FT232H, FT2232H or FT4232H");
    if (config.channel >= channels(found.chip)) return platform::refusal(channel_refusal(config.channel, found));
    return std::nullopt;
}

// The latency timer at its shortest, so that a partly filled packet of
// answers waits 1 ms in the chip instead of 16. The outputs go low as the
// first byte after the mode is chosen: until then they hold whatever the
// chip's latch had. libftdi multiplies a rate by 4 only once bit-bang mode
// is on, so the rate comes after the mode. Returns the step that failed.
const char* set_up(Link& link, std::uint8_t outputs, int rate) {
    const std::uint8_t start = 0;
    if (link.set_latency_timer(1) < 0) return "setting the latency timer (ftdi_set_latency_timer)";
    if (link.set_bitmode(outputs, bitmode_syncbb) < 0) return "choosing synchronous bit-bang (ftdi_set_bitmode)";
    if (link.write(&start, 1) != 1) return "driving every line low (ftdi_write_data)";
    if (link.set_baudrate(rate) < 0) return "setting the bit-bang rate (ftdi_set_baudrate)";
    return nullptr;
}

// The face of the lines opened: the ID writer's, or a clip's.
std::unique_ptr<platform::PortBackend> face(const FtdiConfig& config, std::unique_ptr<platform::LineDriver> lines,
                                            platform::Clock& clock, const std::string& name) {
    if (!config.pins.clip) return platform::cable_face(std::move(lines));
    return platform::clip_face(std::move(lines), clock, config.clip_wait_us, name, config.pins,
                               "the chip's input has only a weak pull-up of its own: a 10 kOhm resistor from DO to "
                               "the chip's VCC gives it");
}

}  // namespace

std::unique_ptr<platform::PortBackend> open_ftdi(const FtdiConfig& config, std::unique_ptr<Link> link, platform::Clock& clock,
                                       std::string& error, ClockFinding* checked) {
    std::uint8_t outputs = 0;
    Choice choice;
    const bool clip = config.pins.clip;
    if (auto refused = platform::clip_wait_refusal(config.pins, config.clip_wait_us)) {
        error = *refused;
        return nullptr;
    }
    if (auto stop = output_bits(config.pins, outputs)) return platform::stopped(*stop, error, clip);
    if (auto stop = choose_device(config, *link, choice)) return platform::stopped(*stop, error, clip);
    const std::string channel_text =
        config.channel > 0 ? std::string(", channel ") + static_cast<char>('A' + config.channel) : "";
    if (const Result opened = link->open(choice.description, config.channel); !opened)
        return platform::stopped(unopened(config, *link, choice.name + channel_text, opened), error, clip);
    // From here on the device found is named, whatever VXPROG_FTDI asked for.
    const Device found = link->opened();
    if (auto stop = unfit(config, found)) {
        link->close();
        return platform::stopped(*stop, error, clip);
    }
    const std::string name = cable_name(found) + channel_text;
    const int rate = config.host_timing ? bitbang_rate : check_rate(found.chip);
    if (const char* step = set_up(*link, outputs, rate)) {
        std::string line = name + ": " + step + " failed: " + link->error_text() + "; " + advice(Failure::other);
        (void)link->set_bitmode(0, bitmode_reset);
        link->close();
        return platform::absent_face(line, clip);
    }
    platform::sayf_at(platform::Level::narrative,
                      "%s: synchronous bit-bang, outputs 0x%02X (%s), every line low, latency timer 1 ms, rate %d "
                      "(%s)",
                      name.c_str(), outputs, platform::pin_map_text(config.pins).c_str(), rate,
                      config.host_timing ? "the host times the waits" : "to check the cable's clock, which times the waits");
    if (config.host_timing) return face(config, std::make_unique<FtdiLines>(std::move(link), name, config.pins.pins, clock), clock, name);
    // The clock is checked with every line low, as the first byte left them:
    // CS low and SK steady, the pager unpowered.
    const ClockFinding clock_found = check_clock(*link, found.chip, clock, 0);
    if (checked) *checked = clock_found;
    if (clock_found.refused()) {
        (void)link->set_bitmode(0, bitmode_reset);
        link->close();
        const std::string line = name + ": " + clock_refusal(clock_found);
        if (clock_found.outcome == ClockFinding::Outcome::failed)
            return platform::stopped(platform::unavailable(line + "; " + advice(Failure::other)), error, clip);
        return platform::stopped(platform::refusal(line), error, clip);
    }
    platform::sayf_at(platform::Level::narrative, "%s: %s; checked in %.0f ms (%s)", name.c_str(),
                      clock_line(clock_found).c_str(), static_cast<double>(clock_found.took_us) / 1000,
                      clock_check_text(clock_found).c_str());
    return face(config, std::make_unique<FtdiStream>(std::move(link), name, config.pins.pins, clock, clock_found), clock,
                name);
}

}  // namespace vx::adapters::ftdi
