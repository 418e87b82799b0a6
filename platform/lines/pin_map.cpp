#include "platform/lines/pin_map.h"

#include <algorithm>

namespace vx::platform {
namespace {

constexpr const char* valid_names = "DI, LOOP_OUT, CS, SK, SUPPLY (or SUPPLY6 and SUPPLY7), DO, LOOP_IN";

std::optional<PinAssignment> named_line(const std::string& name) {
    if (name == "SUPPLY") return PinAssignment{name, idwriter::Register::data, idwriter::supply, {}, -1};
    for (const idwriter::Line& l : idwriter::lines)
        if (name == l.name) return PinAssignment{name, l.reg, l.mask, {}, -1};
    return std::nullopt;
}

bool decimal(const std::string& text, int& value) {
    if (text.empty() || text.size() > 4) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool fit_for_a_pin(const std::string& text) {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return c == '=' || c == ',' || c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20;
    });
}

}  // namespace

std::optional<std::string> parse_pin_map(const std::string& text, PinMap& map) {
    PinMap parsed;
    const std::string expected = "a comma list of NAME=PIN with the names " + std::string(valid_names);
    if (text.empty()) return "the map is empty; give " + expected;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        from = comma + 1;
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) return "'" + item + "' has no '='; give " + expected;
        const std::string name = item.substr(0, eq), pin = item.substr(eq + 1);
        std::optional<PinAssignment> a = named_line(name);
        if (!a) return "'" + name + "' is no line of the ID writer; the names are " + std::string(valid_names);
        if (!fit_for_a_pin(pin)) return name + " has no pin; give a pin number or a line name after '='";
        a->pin = pin;
        if (!decimal(pin, a->number)) a->number = -1;
        // 2 and 02 are one pin.
        for (const PinAssignment& p : parsed.pins) {
            if (p.line == name) return name + " is given twice";
            if (p.pin == pin || (p.number >= 0 && p.number == a->number))
                return "pin " + pin + " is given to both " + p.line + " and " + name;
        }
        parsed.pins.push_back(*a);
    }
    auto has = [&](const char* name) {
        return std::any_of(parsed.pins.begin(), parsed.pins.end(), [&](const PinAssignment& p) { return p.line == name; });
    };
    const bool one = has("SUPPLY"), six = has("SUPPLY6"), seven = has("SUPPLY7");
    // A map without the loop and the supply is a clip on the chip's own pins.
    if (!has("LOOP_OUT") && !has("LOOP_IN") && !one && !six && !seven) {
        for (const char* name : {"CS", "SK", "DI", "DO"})
            if (!has(name))
                return std::string(name) + " is missing; a clip on the chip needs CS, SK, DI and DO (and the ID "
                                           "writer's wiring also LOOP_OUT, LOOP_IN and SUPPLY)";
        parsed.clip = true;
        map = std::move(parsed);
        return std::nullopt;
    }
    if (one && (six || seven))
        return "SUPPLY is one pin for both supply lines; give either SUPPLY or SUPPLY6 and SUPPLY7";
    for (const char* name : {"DI", "LOOP_OUT", "CS", "SK", "DO", "LOOP_IN"})
        if (!has(name))
            return std::string(name) + " is missing; every one of " + valid_names +
                   " needs a pin on the ID writer's wiring (a clip on the chip gives CS, SK, DI and DO alone)";
    if (!one && !six && !seven) return "the supply is missing; give SUPPLY, or SUPPLY6 and SUPPLY7";
    if (six != seven) return std::string(six ? "SUPPLY7" : "SUPPLY6") + " is missing; SUPPLY6 and SUPPLY7 go together";
    map = std::move(parsed);
    return std::nullopt;
}

std::string pin_map_text(const PinMap& map) {
    std::string text;
    for (const PinAssignment& p : map.pins) text += (text.empty() ? "" : ",") + p.line + "=" + p.pin;
    return text;
}

}  // namespace vx::platform
