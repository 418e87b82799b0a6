#include "sim/bench_config.h"

#include <cerrno>
#include <cstdlib>

#include "platform/text/parse.h"
#include "vxprog/idwriter.h"

namespace vx::sim {

using platform::parse_unsigned;
using platform::split;

std::optional<std::string> parse_ports(const std::string& text, std::vector<SimPort>& ports) {
    ports.clear();
    for (const std::string& item : split(text, ',')) {
        const auto colon = item.find(':');
        unsigned long long base = 0;
        if (colon == std::string::npos) return "an entry has no ':'";
        const std::string addr = item.substr(0, colon), kind = item.substr(colon + 1);
        const bool hex = addr.size() > 2 && addr[0] == '0' && (addr[1] == 'x' || addr[1] == 'X');
        // A port's three registers must not cover the interrupt controller's mask.
        if (!parse_unsigned(hex ? addr.substr(2) : addr, hex ? 16 : 10, 0xFFFD, base) ||
            (base <= idwriter::pic_mask_port && base + 2 >= idwriter::pic_mask_port))
            return "bad base address '" + addr + "'";
        SimDevice device;
        if (kind == "printer")
            device = SimDevice::printer;
        else if (kind == "adapter")
            device = SimDevice::adapter;
        else if (kind == "clip")
            device = SimDevice::clip;
        else
            return "unknown device '" + kind + "'";
        for (const SimPort& p : ports)
            if (p.base + 2ull >= base && base + 2 >= p.base) return "ports overlap at '" + addr + "'";
        ports.push_back({static_cast<std::uint16_t>(base), device});
    }
    return std::nullopt;
}

std::optional<std::string> parse_faults(const std::string& text, SimFaults& faults) {
    faults = SimFaults{};
    if (text.empty()) return std::nullopt;
    std::vector<std::string> named;
    for (const std::string& item : split(text, ',')) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) return "fault '" + item + "' has no '='";
        const std::string name = item.substr(0, eq), arg = item.substr(eq + 1);
        for (const std::string& n : named)
            if (n == name) return "fault '" + name + "' is named twice";
        named.push_back(name);
        unsigned long long n = 0;
        if (name == "do") {
            if (arg != "0" && arg != "1") return "do takes 0 or 1";
            faults.do_stuck = arg[0] - '0';
        } else if (name == "flip") {
            const auto colon = arg.find(':');
            const std::string rate = arg.substr(0, colon);
            char* end = nullptr;
            errno = 0;
            const double r = std::strtod(rate.c_str(), &end);
            if (rate.empty() || errno != 0 || *end != '\0' || !(r > 0.0 && r <= 1.0))
                return "flip takes a rate with 0 < RATE <= 1";
            faults.flip_rate = r;
            if (colon != std::string::npos) {
                if (!parse_unsigned(arg.substr(colon + 1), 10, 0xFFFFFFFFu, n)) return "flip's seed is a whole number";
                faults.flip_seed = static_cast<std::uint32_t>(n);
            }
        } else if (name == "unplug" || name == "glitch") {
            if (!parse_unsigned(arg, 10, 1'000'000'000, n) || n == 0) return name + " takes a count of word writes from 1";
            (name == "unplug" ? faults.unplug_after : faults.glitch_after) = static_cast<long>(n);
        } else if (name == "misread") {
            for (const std::string& at : split(arg, '/')) {
                if (!parse_unsigned(at, 10, 1'000'000'000, n) || n == 0)
                    return "misread takes counts of driven DO levels from 1, separated by '/'";
                faults.misreads.push_back(static_cast<unsigned long>(n));
            }
        } else {
            return "unknown fault '" + name + "'";
        }
    }
    return std::nullopt;
}

}  // namespace vx::sim
