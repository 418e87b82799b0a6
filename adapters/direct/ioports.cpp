#include "adapters/direct/ioports.h"

#include <cctype>
#include <sstream>

namespace vx::adapters::direct {
namespace {

bool parse_hex(const std::string& s, std::uint32_t& v) {
    if (s.empty() || s.size() > 8) return false;
    v = 0;
    for (const char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                             : std::tolower(c) - 'a' + 10);
    }
    return true;
}

}  // namespace

std::vector<IoRange> parse_ioports(const std::string& text) {
    std::vector<IoRange> ranges;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        const std::size_t dash = line.find('-', indent);
        const std::size_t colon = line.find(" : ", indent);
        if (indent == std::string::npos || dash == std::string::npos || colon == std::string::npos || dash > colon)
            continue;
        IoRange r{0, 0, line.substr(colon + 3), static_cast<int>(indent / 2)};
        if (!parse_hex(line.substr(indent, dash - indent), r.first) ||
            !parse_hex(line.substr(dash + 1, colon - dash - 1), r.last) || r.last < r.first)
            continue;
        ranges.push_back(r);
    }
    return ranges;
}

const IoRange* holder(const std::vector<IoRange>& ranges, std::uint16_t first, unsigned count) {
    const std::uint32_t last = first + count - 1;
    const IoRange* found = nullptr;
    for (const IoRange& r : ranges) {
        if (r.last < first || r.first > last) continue;
        if (r.name.rfind("PCI Bus", 0) == 0) continue;
        if (!found || r.depth > found->depth) found = &r;
    }
    return found;
}

}  // namespace vx::adapters::direct
