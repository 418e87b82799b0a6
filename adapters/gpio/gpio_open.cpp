#include "adapters/gpio/gpio_open.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <linux/gpio.h>

#include "adapters/gpio/gpio_lines.h"
#include "platform/lines/cable_face.h"
#include "platform/lines/clip_lines.h"
#include "platform/voice.h"

namespace vx::adapters::gpio {

const char* const default_gpio_pins_text =
    "DI=GPIO17,LOOP_OUT=GPIO27,CS=GPIO22,SK=GPIO23,SUPPLY=GPIO24,DO=GPIO25,LOOP_IN=GPIO5";

platform::PinMap default_gpio_pins() {
    platform::PinMap map;
    (void)platform::parse_pin_map(default_gpio_pins_text, map);
    return map;
}

namespace {

constexpr const char* consumer = "vxprog";

struct Chip {
    std::string path;
    std::string label;
    unsigned lines = 0;
    int error = 0;  // errno of opening or asking it; 0: known
    std::vector<std::string> names;
};

std::string fixed(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// A chip looked at: its path and label.
std::string where(const Chip& c) { return c.path + " [" + c.label + "]"; }

std::string shown(const Chip& c) { return c.error ? c.path + " (" + platform::error_text(c.error) + ")" : where(c); }

std::string listing(const std::vector<Chip>& chips) {
    if (chips.empty()) return "no GPIO chip at all under /dev";
    std::string text = "GPIO chips seen: ";
    for (std::size_t k = 0; k < chips.size(); ++k) text += (k ? ", " : "") + shown(chips[k]);
    return text;
}

std::vector<std::string> chip_paths(platform::Sys& sys) {
    std::vector<std::pair<unsigned long, std::string>> found;
    for (const std::string& n : sys.list_dir("/dev").value_or(std::vector<std::string>{})) {
        if (n.rfind("gpiochip", 0) != 0 || n.size() == 8 || n.size() > 14) continue;
        if (!std::all_of(n.begin() + 8, n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        found.emplace_back(std::stoul(n.substr(8)), "/dev/" + n);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& f : found) paths.push_back(std::move(f.second));
    return paths;
}

// Why a GPIO uAPI v2 request is not understood: no such request before 5.10.
bool old_kernel(int r) { return r == -ENOTTY || r == -EINVAL; }

// What the chip says of itself and, when names is set, of each of its lines.
// Returns the descriptor, still open, or none with c.error set.
platform::SysFd look_at(platform::Sys& sys, Chip& c, bool names, bool& too_old) {
    platform::SysFd fd(sys, sys.open(c.path));
    if (!fd) {
        c.error = -fd.release();
        return {};
    }
    gpiochip_info info{};
    int r = sys.ioctl(fd.get(), GPIO_GET_CHIPINFO_IOCTL, &info);
    if (r < 0) {
        c.error = -r;
        return {};
    }
    c.label = fixed(info.label, sizeof info.label);
    c.lines = info.lines;
    // Line 0 is asked even when no names are wanted: a kernel before 5.10
    // does not know the request, and says so there.
    for (unsigned k = 0; k < (names ? c.lines : std::min(c.lines, 1u)); ++k) {
        gpio_v2_line_info line{};
        line.offset = k;
        r = sys.ioctl(fd.get(), GPIO_V2_GET_LINEINFO_IOCTL, &line);
        if (r < 0) {
            too_old = old_kernel(r);
            c.error = -r;
            return {};
        }
        if (names) c.names.push_back(fixed(line.name, sizeof line.name));
    }
    return fd;
}

std::string open_advice(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
        return "the GPIO devices need a udev rule that gives them to the operator's group (see doc/adapters.md, Permissions; "
               "Debian has no gpio group), or run as root";
    case ENOENT:
        return "check the path; the kernel makes /dev/gpiochipN for each GPIO chip";
    case ENOTTY:
        return "this is not a GPIO chip device";
    default:
        return "check the chip and its driver";
    }
}

// Each chip's label, for a listing.
void label_all(platform::Sys& sys, std::vector<Chip>& chips) {
    bool too_old = false;
    for (Chip& c : chips)
        (void)look_at(sys, c, false, too_old);
}

const char* const too_old_line =
    "this kernel has no GPIO character device uAPI v2 (Linux 5.10 or later is needed); VXPROG_ADAPTER=gpio cannot "
    "work on it";

}  // namespace

std::vector<std::string> survey_gpio(const GpioConfig& config, platform::Sys& sys) {
    const std::vector<platform::PinAssignment>& pins = config.pins.pins;
    const bool by_name = std::any_of(pins.begin(), pins.end(), [](const platform::PinAssignment& p) { return p.number < 0; });
    std::vector<std::string> lines;
    for (std::string& path : chip_paths(sys)) {
        Chip c{std::move(path), {}, 0, 0, {}};
        bool too_old = false;
        platform::SysFd fd = look_at(sys, c, by_name, too_old);
        if (too_old) return {too_old_line};
        if (!fd) {
            lines.push_back(c.path + ": cannot be opened: " + platform::error_text(c.error) + "; " + open_advice(c.error));
            continue;
        }
        (void)fd.reset();
        std::string text = c.path + " [" + c.label + "], " + std::to_string(c.lines) + " lines, ";
        if (by_name) {
            std::string missing;
            for (const platform::PinAssignment& p : pins)
                if (p.number < 0 && std::find(c.names.begin(), c.names.end(), p.pin) == c.names.end())
                    missing += (missing.empty() ? "" : ",") + p.line + "=" + p.pin;
            text += missing.empty() ? "carries every line name of VXPROG_PINS" : "lacks " + missing + " of VXPROG_PINS";
        } else {
            text += "VXPROG_PINS gives offsets";
        }
        if (!config.chip.empty() && (config.chip == c.path || config.chip == c.label)) text += ", named by VXPROG_GPIOCHIP";
        lines.push_back(text + ", can be opened");
    }
    if (lines.empty()) lines.push_back("no GPIO chip at all under /dev");
    return lines;
}

namespace {

using platform::OpenStop;

bool has_line(const Chip& c, const std::string& name) {
    return std::find(c.names.begin(), c.names.end(), name) != c.names.end();
}

// The chip VXPROG_GPIOCHIP gives by its path, looked at and open in fd.
std::optional<OpenStop> chip_at_path(const GpioConfig& config, platform::Sys& sys, bool by_name, Chip& chosen,
                                     platform::SysFd& fd) {
    std::vector<Chip> chips;
    for (std::string& p : chip_paths(sys)) chips.push_back({std::move(p), {}, 0, 0, {}});
    bool too_old = false;
    chosen.path = config.chip;
    fd = look_at(sys, chosen, by_name, too_old);
    if (too_old) return platform::refusal(too_old_line);
    if (!fd) {
        label_all(sys, chips);
        return platform::unavailable("VXPROG_GPIOCHIP=" + config.chip + ": cannot use the GPIO chip: " +
                                     platform::error_text(chosen.error) + "; " + open_advice(chosen.error) +
                                     (chosen.error == ENOENT ? "; " + listing(chips) : ""));
    }
    platform::say_at(platform::Level::narrative, where(chosen) + ": the GPIO chip VXPROG_GPIOCHIP names");
    return std::nullopt;
}

// Why no chip fits: the map is wrong when every chip could be looked at and
// not one has the names; else the chips are not there or not to be had.
OpenStop no_fit(const GpioConfig& config, const std::vector<Chip>& chips, const std::string& wanted) {
    const auto denied =
        std::find_if(chips.begin(), chips.end(), [](const Chip& c) { return c.error == EACCES || c.error == EPERM; });
    if (!config.chip.empty() || denied != chips.end() || chips.empty())
        return platform::unavailable("no GPIO chip " + wanted + "; " + listing(chips) +
                                     (denied != chips.end() ? "; " + open_advice(denied->error) : ""));
    std::string missing;
    for (const platform::PinAssignment& p : config.pins.pins)
        if (std::none_of(chips.begin(), chips.end(), [&](const Chip& c) { return has_line(c, p.pin); }))
            missing += (missing.empty() ? "" : ", ") + p.pin;
    return platform::refusal("VXPROG_PINS=" + platform::pin_map_text(config.pins) + ": no GPIO chip " +
                             wanted.substr(0, wanted.find(" of ")) +
                             (missing.empty() ? "" : " (" + missing + " is on none of them)") +
                             "; check the names against the chips' lines (gpioinfo lists them); " + listing(chips));
}

// The chips that have the label VXPROG_GPIOCHIP gives or, without one,
// every line name of the pin map, each looked at on the way; none once a
// chip shows the kernel too old.
std::vector<std::size_t> fitting(const GpioConfig& config, platform::Sys& sys, std::vector<Chip>& chips,
                                 bool& too_old) {
    const std::vector<platform::PinAssignment>& pins = config.pins.pins;
    std::vector<std::size_t> fits;
    for (std::size_t k = 0; k < chips.size(); ++k) {
        const bool looked = static_cast<bool>(look_at(sys, chips[k], config.chip.empty(), too_old));
        if (too_old) return {};
        const Chip& c = chips[k];
        const auto carries = [&](const platform::PinAssignment& p) { return has_line(c, p.pin); };
        if (looked && (config.chip.empty() ? std::all_of(pins.begin(), pins.end(), carries) : c.label == config.chip))
            fits.push_back(k);
    }
    return fits;
}

// The one chip that has the label VXPROG_GPIOCHIP gives or, without one,
// every line name of the pin map; looked at again and open in fd.
std::optional<OpenStop> chip_that_fits(const GpioConfig& config, platform::Sys& sys, bool by_name, Chip& chosen,
                                       platform::SysFd& fd) {
    const std::vector<platform::PinAssignment>& pins = config.pins.pins;
    const std::string map_text = platform::pin_map_text(config.pins);
    std::vector<Chip> chips;
    for (std::string& p : chip_paths(sys)) chips.push_back({std::move(p), {}, 0, 0, {}});
    if (config.chip.empty() && std::any_of(pins.begin(), pins.end(), [](const auto& p) { return p.number >= 0; })) {
        label_all(sys, chips);
        return platform::refusal("VXPROG_PINS=" + map_text +
                                 " gives line offsets, which mean nothing without the chip: name the chip with "
                                 "VXPROG_GPIOCHIP (a path or a label), or give line names; " + listing(chips));
    }
    bool too_old = false;
    const std::vector<std::size_t> fits = fitting(config, sys, chips, too_old);
    if (too_old) return platform::refusal(too_old_line);
    platform::say_at(platform::Level::narrative, listing(chips));
    const std::string wanted = config.chip.empty() ? "carries every line of VXPROG_PINS=" + map_text
                                                   : "has the label VXPROG_GPIOCHIP=" + config.chip;
    if (fits.size() > 1)
        return platform::refusal("more than one GPIO chip " + wanted + "; name one by its path with VXPROG_GPIOCHIP; " +
                                 listing(chips));
    if (fits.empty()) return no_fit(config, chips, wanted);
    chosen = chips[fits[0]];
    chosen.names.clear();
    fd = look_at(sys, chosen, by_name, too_old);
    if (too_old) return platform::refusal(too_old_line);
    if (!fd)
        return platform::unavailable(chosen.path + ": cannot use the GPIO chip: " +
                                     platform::error_text(chosen.error) + "; " + open_advice(chosen.error));
    platform::say_at(platform::Level::narrative, where(chosen) + ": chosen, the one GPIO chip that " + wanted);
    return std::nullopt;
}

// Each pin as an offset of the chosen chip, into the request.
std::optional<OpenStop> line_offsets(const GpioConfig& config, const Chip& chosen, gpio_v2_line_request& request) {
    const std::vector<platform::PinAssignment>& pins = config.pins.pins;
    const std::string map_text = platform::pin_map_text(config.pins);
    const std::string at = where(chosen);
    for (std::size_t k = 0; k < pins.size(); ++k) {
        const platform::PinAssignment& p = pins[k];
        long offset = p.number;
        if (offset < 0) {
            const auto it = std::find(chosen.names.begin(), chosen.names.end(), p.pin);
            offset = it == chosen.names.end() ? -1 : it - chosen.names.begin();
        }
        if (offset < 0 || offset >= static_cast<long>(chosen.lines))
            return platform::refusal(
                "VXPROG_PINS=" + map_text + ": " + p.line + "=" + p.pin + " is not a line of " + at + " (" +
                std::to_string(chosen.lines) + " lines" +
                (p.number >= 0 ? ", offsets 0 to " + std::to_string(chosen.lines - 1) : ", none of that name") +
                "); check the map against the chip's lines (gpioinfo lists them)");
        // A name and an offset may point at the same line.
        for (std::size_t e = 0; e < k; ++e)
            if (request.offsets[e] == static_cast<std::uint32_t>(offset))
                return platform::refusal("VXPROG_PINS=" + map_text + ": " + pins[e].line + "=" + pins[e].pin +
                                         " and " + p.line + "=" + p.pin + " are the same line " +
                                         std::to_string(offset) + " of " + at +
                                         "; give each of the ID writer's lines a line of its own");
        request.offsets[k] = static_cast<std::uint32_t>(offset);
    }
    request.num_lines = static_cast<std::uint32_t>(pins.size());
    return std::nullopt;
}

// Outputs start low, so the lines see no change until the probe; the
// inputs ask for pull-ups, which a chip that cannot set them ignores.
void line_levels(const std::vector<platform::PinAssignment>& pins, gpio_v2_line_request& request) {
    std::strncpy(request.consumer, consumer, sizeof request.consumer - 1);
    request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    std::uint64_t inputs = 0, outputs = 0;
    for (std::size_t k = 0; k < pins.size(); ++k) (pins[k].output() ? outputs : inputs) |= std::uint64_t{1} << k;
    request.config.num_attrs = 2;
    request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    request.config.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_BIAS_PULL_UP;
    request.config.attrs[0].mask = inputs;
    request.config.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    request.config.attrs[1].attr.values = 0;
    request.config.attrs[1].mask = outputs;
}

// Why the lines could not be had; for lines in use, the first one's holder.
OpenStop lines_refused(platform::Sys& sys, int chip_fd, const std::string& where,
                       const std::vector<platform::PinAssignment>& pins, const gpio_v2_line_request& request, int r) {
    std::string line = where + ": cannot have the lines (GPIO_V2_GET_LINE_IOCTL): " + platform::error_text(-r);
    if (r != -EBUSY) return platform::unavailable(line);
    for (std::size_t k = 0; k < pins.size(); ++k) {
        gpio_v2_line_info info{};
        info.offset = request.offsets[k];
        if (sys.ioctl(chip_fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) < 0 || !(info.flags & GPIO_V2_LINE_FLAG_USED))
            continue;
        const std::string holder = fixed(info.consumer, sizeof info.consumer);
        line += "; " + pins[k].line + " (line " + std::to_string(info.offset) + ") is held by " +
                (holder.empty() ? "the kernel or another program" : "\"" + holder + "\"");
        break;
    }
    return platform::unavailable(line + "; free the line or choose other pins with VXPROG_PINS");
}

// The lines requested as the narrative tells them: each with its offset
// and the level it starts at.
std::string requested(const std::vector<platform::PinAssignment>& pins, const gpio_v2_line_request& request) {
    std::string text;
    for (std::size_t k = 0; k < pins.size(); ++k)
        text += (k ? ", " : "") + pins[k].line + "=" + pins[k].pin + " (line " + std::to_string(request.offsets[k]) +
                (pins[k].output() ? ", output low)" : ", input, pull-up)");
    return text;
}

}  // namespace

std::unique_ptr<platform::PortBackend> open_gpio(const GpioConfig& config, platform::Sys& sys, platform::Clock& clock,
                                                 std::string& error) {
    const std::vector<platform::PinAssignment>& pins = config.pins.pins;
    if (auto refused = platform::clip_wait_refusal(config.pins, config.clip_wait_us)) {
        error = *refused;
        return nullptr;
    }
    const bool by_name = std::any_of(pins.begin(), pins.end(), [](const platform::PinAssignment& p) { return p.number < 0; });
    platform::SysFd fd;
    Chip chosen;
    if (auto stop = !config.chip.empty() && config.chip[0] == '/' ? chip_at_path(config, sys, by_name, chosen, fd)
                                                                   : chip_that_fits(config, sys, by_name, chosen, fd))
        return platform::stopped(*stop, error, config.pins.clip);
    gpio_v2_line_request request{};
    if (auto stop = line_offsets(config, chosen, request)) return platform::stopped(*stop, error, config.pins.clip);
    line_levels(pins, request);
    const std::string at = where(chosen);
    if (const int r = sys.ioctl(fd.get(), GPIO_V2_GET_LINE_IOCTL, &request); r < 0) {
        OpenStop stop = lines_refused(sys, fd.get(), at, pins, request, r);
        (void)fd.reset();
        return platform::stopped(std::move(stop), error, config.pins.clip);
    }
    // The line request holds the lines; the chip's descriptor is done with.
    (void)fd.reset();
    platform::say_at(platform::Level::narrative, at + ": lines requested: " + requested(pins, request));
    std::vector<platform::PinAssignment> in_order(pins.begin(), pins.end());
    auto lines = std::make_unique<GpioLines>(sys, at, request.fd, std::move(in_order));
    if (!config.pins.clip) return platform::cable_face(std::move(lines));
    return platform::clip_face(std::move(lines), clock, config.clip_wait_us, at, config.pins,
                               "the line's bias was asked, which not every GPIO chip can give: a 10 kOhm resistor "
                               "from DO to the chip's VCC does");
}

}  // namespace vx::adapters::gpio
