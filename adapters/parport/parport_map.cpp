#include "adapters/parport/parport_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>

namespace vx::adapters::parport {
namespace {

constexpr const char* proc_dir = "/proc/sys/dev/parport";
constexpr const char* ppdev_dir = "/sys/class/ppdev";

struct Found {
    unsigned number;
    std::string name;                  // parportN
    std::optional<std::uint16_t> base;
};

std::optional<unsigned> port_number(const std::string& name) {
    constexpr std::string_view prefix = "parport";
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    unsigned n = 0;
    for (std::size_t k = prefix.size(); k < name.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(name[k]))) return std::nullopt;
        n = n * 10 + static_cast<unsigned>(name[k] - '0');
    }
    return n;
}

// What a file held, fit for one line of a message.
std::string shown(const std::string& text) {
    std::string s;
    for (const char c : text.substr(0, 40)) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t')
            s += "\\t";
        else if (c == '\n')
            s += "\\n";
        else if (u < 0x20 || u > 0x7E)
            s += '?';
        else
            s += c;
    }
    if (text.size() > 40) s += "...";
    return s;
}

// base-addr holds the base and, for ports that have one, the high base, in
// decimal, separated by a tab.
std::optional<std::uint16_t> parse_base_addr(const std::string& text) {
    std::istringstream in(text);
    std::string token;
    std::optional<std::uint16_t> base;
    while (in >> token) {
        if (token.size() > 6 || !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const unsigned long v = std::stoul(token);
        if (v > 0xFFFF) return std::nullopt;
        if (!base) base = static_cast<std::uint16_t>(v);
    }
    return base;
}

// A port that came through PnP shows its I/O ranges in the resources of the
// device it belongs to ("io 0x378-0x37f"); PCI cards spread theirs over
// several regions, and which one holds the port is the card's own business.
std::optional<std::uint16_t> sysfs_base(const platform::Sys& sys, const std::string& name) {
    const auto text = sys.read_file(std::string(ppdev_dir) + "/" + name + "/device/resources");
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("io 0x", 0) != 0) continue;
        const std::size_t dash = line.find('-');
        const std::string hex = line.substr(5, dash == std::string::npos ? std::string::npos : dash - 5);
        auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (hex.empty() || hex.size() > 4 || !std::all_of(hex.begin(), hex.end(), is_hex)) return std::nullopt;
        return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
    }
    return std::nullopt;
}

std::vector<Found> listed(const std::optional<std::vector<std::string>>& names) {
    std::vector<Found> ports;
    if (!names) return ports;
    for (const std::string& name : *names)
        if (auto n = port_number(name)) ports.push_back({*n, name, std::nullopt});
    std::sort(ports.begin(), ports.end(), [](const Found& a, const Found& b) { return a.number < b.number; });
    return ports;
}

std::string hex(std::uint16_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%X", v);
    return s;
}

}  // namespace

std::vector<KernelPort> kernel_ports(const platform::Sys& sys) {
    std::vector<KernelPort> found;
    for (const Found& p : listed(sys.list_dir(proc_dir)))
        if (const auto text = sys.read_file(std::string(proc_dir) + "/" + p.name + "/base-addr"))
            if (const auto base = parse_base_addr(*text)) found.push_back({p.name, *base});
    return found;
}

ParportMap discover_parports(const platform::Sys& sys) {
    ParportMap map;
    std::vector<Found> ports = listed(sys.list_dir(proc_dir));
    if (!ports.empty()) {
        for (Found& p : ports) {
            const std::string file = std::string(proc_dir) + "/" + p.name + "/base-addr";
            const auto text = sys.read_file(file);
            if (text) p.base = parse_base_addr(*text);
            if (text && !p.base)
                map.notes.push_back(file + " reads \"" + shown(*text) +
                                    "\", not a base address: /dev/" + p.name + " was placed at the first free base");
        }
    } else {
        ports = listed(sys.list_dir(ppdev_dir));
        for (Found& p : ports) p.base = sysfs_base(sys, p.name);
    }
    if (ports.empty()) {
        map.notes.push_back(std::string("no parallel port found: neither ") + proc_dir + " nor " + ppdev_dir +
                            " lists one; load the drivers (modprobe parport_pc ppdev) and check that the port is "
                            "enabled in the firmware set-up");
        return map;
    }

    std::vector<const Found*> rest;
    for (const Found& p : ports) {
        const auto at = p.base ? std::find(candidate_bases.begin(), candidate_bases.end(), *p.base) : candidate_bases.end();
        const auto slot = static_cast<std::size_t>(at - candidate_bases.begin());
        if (at != candidate_bases.end() && map.devices[slot].empty())
            map.devices[slot] = "/dev/" + p.name;
        else
            rest.push_back(&p);
    }
    for (const Found* p : rest) {
        const auto free = std::find(map.devices.begin(), map.devices.end(), std::string());
        if (free != map.devices.end()) {
            *free = "/dev/" + p->name;
            continue;
        }
        map.notes.push_back("/dev/" + p->name + (p->base ? " (base " + hex(*p->base) + ")" : std::string()) +
                            " is not used: 0x378, 0x278 and 0x3BC are taken by other ports; name the ports to use in "
                            "VXPROG_PARPORT");
    }
    return map;
}

ParportMap named_parports(const std::vector<std::string>& devices) {
    ParportMap map;
    for (std::size_t k = 0; k < devices.size() && k < map.devices.size(); ++k) map.devices[k] = devices[k];
    return map;
}

}  // namespace vx::adapters::parport
