#include "tests/vcd_reader.h"

#include <sstream>

namespace vx::test {

Vcd parse(const std::string& text) {
    Vcd vcd;
    std::istringstream in(text);
    std::map<std::string, std::string> ids;
    std::vector<std::string> scopes;
    std::string word;
    bool definitions = true, have_time = false;
    std::uint64_t now = 0;
    while (in >> word) {
        if (definitions) {
            if (word == "$date" || word == "$version" || word == "$comment") {
                std::string text, part;
                while (in >> part && part != "$end") text += (text.empty() ? "" : " ") + part;
                (word == "$date" ? vcd.date : word == "$version" ? vcd.version : vcd.comment) = text;
            } else if (word == "$scope") {
                std::string kind, name, end;
                in >> kind >> name >> end;
                scopes.push_back(name);
            } else if (word == "$upscope") {
                if (scopes.empty()) vcd.problems += "$upscope outside a scope\n";
                else scopes.pop_back();
            } else if (word == "$timescale") {
                in >> vcd.timescale;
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
            const std::uint64_t t = std::stoull(word.substr(1));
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
    return vcd;
}

std::vector<Packet> decode(const Vcd& vcd) {
    std::map<std::string, int> level = vcd.initial;
    std::vector<Packet> packets;
    for (const Change& c : vcd.changes) {
        const int before = level[c.name];
        level[c.name] = c.level;
        if (c.name == "CS" && c.level && !before) packets.push_back({});
        if (!level["CS"] || packets.empty() || c.name != "SK") continue;
        Packet& p = packets.back();
        if (c.level) {
            p.di.push_back(level["DI"]);
            p.do_at_fall.push_back(-1);
        } else if (!p.do_at_fall.empty() && p.do_at_fall.back() == -1) {
            p.do_at_fall.back() = level["DO"];
        }
    }
    return packets;
}

int bits_value(const std::vector<int>& bits, std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count && i < bits.size(); ++i) v = v << 1 | bits[i];
    return v;
}

}  // namespace vx::test
