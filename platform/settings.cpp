#include "platform/settings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace vx::platform {
namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

bool parse_unsigned(const std::string& text, int base, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

std::string bad(const char* name, const std::string& value, const std::string& valid) {
    return std::string(name) + "=" + value + " is not valid: " + valid;
}

std::optional<std::string> parse_sim_ports(const std::string& text, std::vector<SimPort>& ports) {
    ports.clear();
    for (const std::string& item : split(text, ',')) {
        const auto colon = item.find(':');
        unsigned long long base = 0;
        if (colon == std::string::npos) return "an entry has no ':'";
        const std::string addr = item.substr(0, colon), kind = item.substr(colon + 1);
        const bool hex = addr.size() > 2 && addr[0] == '0' && (addr[1] == 'x' || addr[1] == 'X');
        if (!parse_unsigned(hex ? addr.substr(2) : addr, hex ? 16 : 10, 0xFFFD, base) || base == 0x21 ||
            base == 0x20 || base == 0x1F)
            return "bad base address '" + addr + "'";
        SimDevice device;
        if (kind == "printer")
            device = SimDevice::printer;
        else if (kind == "adapter")
            device = SimDevice::adapter;
        else
            return "unknown device '" + kind + "'";
        for (const SimPort& p : ports)
            if (p.base + 2ull >= base && base + 2 >= p.base) return "ports overlap at '" + addr + "'";
        ports.push_back({static_cast<std::uint16_t>(base), device});
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_faults(const std::string& text, SimFaults& faults) {
    faults = SimFaults{};
    if (text.empty()) return std::nullopt;
    for (const std::string& item : split(text, ',')) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) return "fault '" + item + "' has no '='";
        const std::string name = item.substr(0, eq), arg = item.substr(eq + 1);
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
        } else {
            return "unknown fault '" + name + "'";
        }
    }
    return std::nullopt;
}

std::optional<std::string> read_settings(const Getenv& getenv, Settings& s) {
    auto get = [&](const char* name) -> std::optional<std::string> {
        const char* v = getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
    };
    if (auto v = get("VXPROG_ADAPTER")) {
        if (*v == "parport")
            s.adapter = Adapter::parport;
        else if (*v == "direct")
            s.adapter = Adapter::direct;
        else if (*v == "sim")
            s.adapter = Adapter::sim;
        else
            return bad("VXPROG_ADAPTER", *v, "parport, direct or sim");
    }
    if (auto v = get("VXPROG_PARPORT")) {
        s.parport_devices = split(*v, ',');
        if (s.parport_devices.empty() || s.parport_devices.size() > 3)
            return bad("VXPROG_PARPORT", *v, "one to three device paths separated by commas, e.g. /dev/parport0");
        for (const std::string& d : s.parport_devices)
            if (d.empty()) return bad("VXPROG_PARPORT", *v, "one to three device paths separated by commas, e.g. /dev/parport0");
    }
    if (auto v = get("VXPROG_UNLOCK_CODE")) {
        // The unlock prompt takes seven characters and converts them as a
        // signed 32-bit number: it can give 0 to 9999999, and through a
        // leading '-' the values 4293967297 to 4294967295. Zero is what
        // Enter alone gives, so it is no code.
        unsigned long long code = 0;
        if (!parse_unsigned(*v, 10, 0xFFFFFFFFull, code) || code == 0 || (code > 9999999 && code < 4293967297ull))
            return std::string("VXPROG_UNLOCK_CODE is not valid: it must be a decimal number from 1 to 9999999, "
                               "or from 4293967297 to 4294967295 (the value is not shown)");
        s.unlock_code = static_cast<std::uint32_t>(code);
    }
    if (auto v = get("VXPROG_TRACE")) {
        if (v->empty()) return bad("VXPROG_TRACE", *v, "a file name for the VCD trace");
        s.trace_path = *v;
    }
    if (auto v = get("VXPROG_PAGER")) {
        if (v->empty()) return bad("VXPROG_PAGER", *v, "an EEPROM image file name, or none");
        if (*v == "none")
            s.pager_none = true;
        else
            s.pager_path = *v;
    }
    if (auto v = get("VXPROG_SIM_PORTS")) {
        if (auto why = parse_sim_ports(*v, s.sim_ports))
            return bad("VXPROG_SIM_PORTS", *v, *why + "; give BASE:DEVICE entries separated by commas, DEVICE printer or adapter, e.g. 0x378:printer,0x278:adapter");
    }
    if (auto v = get("VXPROG_SIM_CLOCK")) {
        if (*v == "real")
            s.virtual_clock = false;
        else if (*v == "virtual")
            s.virtual_clock = true;
        else
            return bad("VXPROG_SIM_CLOCK", *v, "real or virtual");
    }
    if (auto v = get("VXPROG_SIM_TWP_US")) {
        unsigned long long us = 0;
        if (!parse_unsigned(*v, 10, 1'000'000, us) || us == 0)
            return bad("VXPROG_SIM_TWP_US", *v, "the write cycle time in microseconds, 1 to 1000000");
        s.twp_us = static_cast<unsigned>(us);
    }
    if (auto v = get("VXPROG_SIM_FAULTS")) {
        s.faults_text = *v;
        if (auto why = parse_faults(*v, s.faults))
            return bad("VXPROG_SIM_FAULTS", *v, *why + "; valid: a comma list of do=0, do=1, flip=RATE[:SEED], unplug=N, glitch=N");
    }
    if (auto v = get("VXPROG_VERIFY")) {
        if (*v == "checksum")
            s.verify_full = false;
        else if (*v == "full")
            s.verify_full = true;
        else
            return bad("VXPROG_VERIFY", *v, "checksum or full");
    }
    return std::nullopt;
}

}  // namespace vx::platform
