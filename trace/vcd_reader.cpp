#include "trace/vcd_reader.h"

#include <cstdlib>
#include <sstream>

namespace vx::trace {
namespace {

// "1us", "1 us", "10 ns": microseconds a unit, 0 if not a timescale.
double units(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '0' && text[at] <= '9'))) ++at;
    const double n = std::atof(text.c_str());
    const std::string unit = text.substr(at);
    const double us = unit == "s" ? 1e6 : unit == "ms" ? 1e3 : unit == "us" ? 1 : unit == "ns" ? 1e-3
                      : unit == "ps" ? 1e-6 : unit == "fs" ? 1e-9 : 0;
    return n > 0 ? n * us : 0;
}

}  // namespace

Vcd parse_vcd(const std::string& text) {
    Vcd vcd;
    std::istringstream in(text);
    std::map<std::string, std::string> ids;
    std::vector<std::string> scopes;
    std::string word;
    bool definitions = true, have_time = false;
    std::uint64_t now = 0;
    while (in >> word) {
        if (definitions) {
            if (word == "$date" || word == "$version" || word == "$comment" || word == "$timescale") {
                std::string body, part;
                while (in >> part && part != "$end") body += (body.empty() ? "" : " ") + part;
                (word == "$date" ? vcd.date : word == "$version" ? vcd.version : word == "$comment" ? vcd.comment
                                                                                                   : vcd.timescale) = body;
            } else if (word == "$scope") {
                std::string kind, name, end;
                in >> kind >> name >> end;
                scopes.push_back(name);
            } else if (word == "$upscope") {
                if (scopes.empty()) vcd.problems += "$upscope outside a scope\n";
                else scopes.pop_back();
            } else if (word == "$var") {
                std::string type, size, id, name;
                in >> type >> size >> id >> name;
                if (type != "wire" || size != "1") vcd.problems += "var " + name + " is " + type + " " + size + "\n";
                ids[id] = name;
                vcd.names.push_back(name);
                vcd.scope[name] = scopes.empty() ? "" : scopes.back();
            } else if (word == "$enddefinitions") {
                if (!scopes.empty()) vcd.problems += "a scope left open\n";
                definitions = false;
            }
            continue;
        }
        if (word == "$dumpvars" || word == "$end") continue;
        if (word[0] == '#') {
            const std::uint64_t t = std::strtoull(word.c_str() + 1, nullptr, 10);
            if (!have_time) vcd.first_time = t;
            if (have_time && t <= now) vcd.problems += "time " + word + " not after " + std::to_string(now) + "\n";
            now = t;
            have_time = true;
            vcd.values_after_last_time = false;
            continue;
        }
        if (word[0] != '0' && word[0] != '1') {
            vcd.problems += "value " + word + "\n";
            continue;
        }
        vcd.values_after_last_time = true;
        const auto id = ids.find(word.substr(1));
        if (id == ids.end()) {
            vcd.problems += "unknown id in " + word + "\n";
            continue;
        }
        if (now == 0)
            vcd.initial[id->second] = word[0] - '0';
        else
            vcd.changes.push_back({now, id->second, word[0] - '0'});
    }
    vcd.us_per_unit = units(vcd.timescale);
    return vcd;
}

std::vector<Packet> decode(const Vcd& vcd, const Channels& ch) {
    std::map<std::string, int> level = vcd.initial;
    std::vector<Packet> packets;
    bool open = false;
    for (const Change& c : vcd.changes) {
        const int before = level[c.name];
        level[c.name] = c.level;
        const double t = static_cast<double>(c.t) * vcd.us_per_unit;
        if (c.name == ch.cs && c.level != before) {
            if (c.level) {
                packets.push_back({});
                packets.back().cs_rise_us = t;
                packets.back().cs_fall_us = -1;
            } else if (open) {
                packets.back().cs_fall_us = t;
            }
            open = c.level;
        }
        if (!open || c.name != ch.sk || c.level == before) continue;
        Packet& p = packets.back();
        if (c.level) {
            p.di.push_back(level[ch.di]);
            p.do_at_fall.push_back(-1);
        } else if (!p.do_at_fall.empty() && p.do_at_fall.back() == -1) {
            p.do_at_fall.back() = level[ch.do_];
        }
    }
    return packets;
}

int bits_value(const std::vector<int>& bits, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count && i < bits.size(); ++i) v = v << 1 | bits[i];
    return v;
}

}  // namespace vx::trace
