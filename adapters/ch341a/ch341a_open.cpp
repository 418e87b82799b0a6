#include "adapters/ch341a/ch341a_open.h"

#include <algorithm>
#include <cstdio>

#include "adapters/ch341a/ch341a_lines.h"
#include "adapters/ch341a/ch341a_uio.h"
#include "platform/lines/cable_face.h"
#include "platform/lines/clip_lines.h"
#include "platform/lines/pins_setting.h"
#include "platform/text/parse.h"
#include "platform/voice.h"

namespace vx::adapters::ch341a {

platform::PinMap default_ch341a_pins() {
    platform::PinMap map;
    (void)platform::parse_pin_map(Ch341aConfig::clip_pins_text, map);
    return map;
}

std::optional<std::string> parse_device(const std::string& value, Ch341aConfig& config) {
    const std::size_t slash = value.find('/');
    unsigned long long bus = 0, address = 0;
    if (value.rfind("d:", 0) != 0 || slash == std::string::npos ||
        !platform::parse_unsigned(value.substr(2, slash - 2), 10, 255, bus) ||
        !platform::parse_unsigned(value.substr(slash + 1), 10, 255, address) || bus == 0 || address == 0)
        return platform::bad_value("VXPROG_CH341A", value,
                                   "give d:BUS/DEV, the board's bus and device as lsusb shows them, e.g. d:001/004");
    config.bus = static_cast<int>(bus);
    config.address = static_cast<int>(address);
    return std::nullopt;
}

namespace {

using platform::OpenStop;

std::string ids(const Board& b) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x:%04x", vendor, b.pid);
    return text;
}

// What the board in its mode is good for, for the listings.
std::string mode_of(const Board& b) {
    if (b.pid == programmer_pid) return "programmer mode (the UIO stream)";
    return "serial mode, no UIO stream";
}

std::string shown(const Board& b) {
    return board_name(b) + ", " + ids(b) + ", version " + board_version(b) + ", " + mode_of(b);
}

std::string listing(const std::vector<Board>& boards) {
    if (boards.empty()) return "no CH341A board at all on the USB buses";
    std::string text = "CH341 devices seen: ";
    for (std::size_t k = 0; k < boards.size(); ++k) text += (k ? "; " : "") + shown(boards[k]);
    return text;
}

std::string advice(DeviceFailure f) {
    switch (f) {
    case DeviceFailure::permission:
        return "give the operator the device: the udev rule of doc/adapters.md puts the board in the plugdev group (add "
               "the user to it and log in again), or run as root";
    case DeviceFailure::busy:
        return "another program holds the board (another programmer); end it";
    case DeviceFailure::not_found:
        return "check the board and VXPROG_CH341A (lsusb lists bus, device and IDs)";
    default:
        return "replug the board and check the kernel log (dmesg)";
    }
}

// The refusal of a device that is not the chip in its programmer mode.
std::string wrong_mode(const Board& b) {
    if (b.pid == serial_pid)
        return board_name(b) + " is in its serial mode: move the board's mode jumper to the programmer position "
               "(the one that is not marked UART or TTL), plug the board in again, and give it again";
    return board_name(b) + " is a serial chip with no programmer mode; a CH341A board shows 1a86:5512 with its mode "
           "jumper at the programmer position (not UART or TTL)";
}

std::optional<OpenStop> choose(const Ch341aConfig& config, Link& link, Board& chosen) {
    std::vector<Board> boards;
    if (const DeviceResult listed = link.list(boards); !listed)
        return platform::unavailable("cannot list the USB devices: " + listed.text + "; " + advice(listed.failure));
    platform::say_at(platform::Level::narrative, listing(boards));
    if (config.bus) {
        char asked[32];
        std::snprintf(asked, sizeof asked, "VXPROG_CH341A=d:%03d/%03d", config.bus, config.address);
        const auto it = std::find_if(boards.begin(), boards.end(),
                                     [&](const Board& b) { return b.bus == config.bus && b.address == config.address; });
        if (it == boards.end())
            return platform::unavailable(std::string(asked) + ": no CH341 device there; " + listing(boards) + "; " +
                                         advice(DeviceFailure::not_found));
        if (it->pid != programmer_pid) return platform::refusal(wrong_mode(*it) + " (" + asked + ")");
        chosen = *it;
        return std::nullopt;
    }
    std::vector<const Board*> fit;
    for (const Board& b : boards)
        if (b.pid == programmer_pid) fit.push_back(&b);
    if (fit.size() > 1)
        return platform::refusal("more than one CH341A board could be the programmer; choose one with VXPROG_CH341A "
                                 "(d:BUS/DEV); " + listing(boards));
    if (fit.empty()) {
        if (!boards.empty()) return platform::refusal(wrong_mode(boards.front()));
        return platform::unavailable("no CH341A board (1a86:5512) on the USB buses; check the board and its mode "
                                     "jumper (the programmer position)");
    }
    chosen = *fit[0];
    return std::nullopt;
}

// The pins the stream cannot have: outputs on D0 to D5, inputs on D0 to D7.
std::optional<OpenStop> pins_refused(const platform::PinMap& pins) {
    for (const platform::PinAssignment& p : pins.pins) {
        const int most = p.output() ? 5 : 7;
        if (p.number < 0 || p.number > most)
            return platform::refusal("VXPROG_PINS=" + platform::pin_map_text(pins) + ": " + p.line + "=" + p.pin +
                                     (p.output() ? " is not a D line the UIO stream can drive: give 0 to 5 (D6 and D7 "
                                                   "are inputs only)"
                                                 : " is not a D line of the board: give 0 to 7"));
    }
    return std::nullopt;
}

// Every output low, D0 among them (the socket's CS#, which idles high)
// before any line is made an output; D0 is driven low even where the map
// has no line on it, unless the map reads it.
std::uint8_t driven(const platform::PinMap& pins) {
    std::uint8_t mask = output_lines(pins.pins);
    const bool d0_read = std::any_of(pins.pins.begin(), pins.pins.end(),
                                     [](const platform::PinAssignment& p) { return !p.output() && p.number == 0; });
    if (!d0_read) mask |= 0x01;
    return mask;
}

}  // namespace

std::vector<std::string> survey_ch341a(Link& link) {
    std::vector<Board> boards;
    if (const DeviceResult r = link.list(boards); !r)
        return {"the USB buses cannot be listed: " + r.text + "; " + advice(r.failure)};
    if (boards.empty()) return {"no CH341A board at all on the USB buses"};
    std::vector<std::string> lines;
    for (const Board& b : boards) lines.push_back(shown(b));
    return lines;
}

std::unique_ptr<platform::PortBackend> open_ch341a(const Ch341aConfig& config, std::unique_ptr<Link> link,
                                                   platform::Clock& clock, std::string& error, DelayFinding* checked) {
    const bool clip = config.pins.clip;
    if (auto why = platform::clip_wait_refusal(config.pins, config.clip_wait_us)) {
        error = *why;
        return nullptr;
    }
    if (auto stop = pins_refused(config.pins)) return platform::stopped(*stop, error, clip);
    Board board;
    if (auto stop = choose(config, *link, board)) return platform::stopped(*stop, error, clip);
    const std::string name = board_name(board);
    if (const DeviceResult opened = link->open(board.bus, board.address); !opened)
        return platform::stopped(platform::unavailable(name + ": cannot open the board: " + opened.text + "; " +
                                                       advice(opened.failure)),
                                 error, clip);
    UioPackets start;
    start.out(0);
    start.directions(driven(config.pins));
    const int n = static_cast<int>(start.bytes().size());
    if (link->write(start.bytes().data(), n) != n) {
        const std::string line = name + ": setting the D lines (libusb_bulk_transfer) failed: " + link->error_text() +
                                 "; " + advice(DeviceFailure::other);
        link->close();
        return platform::absent_face(line, clip);
    }
    const std::string wiring = platform::pin_map_text(config.pins);
    platform::sayf_at(platform::Level::narrative, "%s: version %s, D lines 0x%02X driven low (%s%s), to check its wait",
                      name.c_str(), board_version(board).c_str(), driven(config.pins), wiring.c_str(),
                      clip ? ", a clip" : ", the ID writer's wiring, not tried on a board");
    const DelayFinding found = check_delay(*link, clock);
    if (checked) *checked = found;
    if (found.refused()) {
        link->close();
        const std::string line = name + ": " + delay_refusal(found);
        if (found.outcome == DelayFinding::Outcome::failed)
            return platform::stopped(platform::unavailable(line + "; " + advice(DeviceFailure::other)), error, clip);
        return platform::stopped(platform::refusal(line), error, clip);
    }
    platform::sayf_at(platform::Level::narrative, "%s: %s; checked in %.0f ms", name.c_str(), delay_line(found).c_str(),
                      static_cast<double>(found.took_us) / 1000);
    auto lines = std::make_unique<Ch341aLines>(std::move(link), name + ", version " + board_version(board) +
                                                                    ", wiring " + wiring,
                                               config.pins.pins, found);
    if (!clip) return platform::cable_face(std::move(lines));
    return platform::clip_face(std::move(lines), clock, config.clip_wait_us, name, config.pins,
                               "the chip's own pull-up on D7 did not hold it high: a 10 kOhm resistor from DO, the "
                               "socket's pin 2, to the chip's VCC does");
}

}  // namespace vx::adapters::ch341a
