#include "platform/terminal/alt_modes.h"

#include <cstddef>

namespace vx::platform::term {
namespace {

constexpr int meta_mode = 1036;
constexpr int alt_mode = 1039;

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of a terminal answer at bytes[at] (ESC [ ? ... with its final
// byte), 0 when none starts there, -1 when one starts but is not complete.
int answer_length(const std::string& bytes, std::size_t at) {
    if (bytes.compare(at, 3, "\033[?") != 0) {
        const std::size_t left = bytes.size() - at;
        if (left < 3 && bytes.compare(at, left, std::string("\033[?", left)) == 0) return -1;
        return 0;
    }
    std::size_t k = at + 3;
    while (k < bytes.size() && (digit(bytes[k]) || bytes[k] == ';')) ++k;
    if (k == bytes.size()) return -1;
    if (bytes[k] == 'c') return static_cast<int>(k - at + 1);
    if (bytes[k] != '$') return 0;
    if (k + 1 == bytes.size()) return -1;
    return bytes[k + 1] == 'y' ? static_cast<int>(k - at + 2) : 0;
}

// The mode and Ps of CSI ? mode ; Ps $ y.
void read_mode_answer(const std::string& answer, AltModes& modes) {
    int mode = 0, ps = 0;
    std::size_t k = 3;
    for (; k < answer.size() && digit(answer[k]); ++k) mode = mode * 10 + (answer[k] - '0');
    if (k == 3 || k >= answer.size() || answer[k] != ';') return;
    const std::size_t ps_at = ++k;
    for (; k < answer.size() && digit(answer[k]); ++k) ps = ps * 10 + (answer[k] - '0');
    if (k == ps_at || ps > 4) return;
    if (mode == meta_mode) modes.meta = ps;
    if (mode == alt_mode) modes.alt = ps;
}

std::string set_or_reset(const AltModes& m, char final) {
    std::string out;
    if (m.meta == 2) out += "\033[?1036" + std::string(1, final);
    if (m.alt == 2) out += "\033[?1039" + std::string(1, final);
    return out;
}

}  // namespace

std::string attributes_query() { return "\033[c"; }

std::string alt_modes_query() { return "\033[?1036$p\033[?1039$p" + attributes_query(); }

AltModes take_alt_mode_answers(std::string& bytes) {
    AltModes modes;
    std::string rest;
    std::size_t k = 0;
    while (k < bytes.size()) {
        const int n = bytes[k] == '\033' ? answer_length(bytes, k) : 0;
        if (n < 0) {
            rest.append(bytes, k, std::string::npos);
            break;
        }
        if (n == 0) {
            rest.push_back(bytes[k++]);
            continue;
        }
        const std::string answer = bytes.substr(k, static_cast<std::size_t>(n));
        if (answer.back() == 'c')
            modes.complete = true;
        else
            read_mode_answer(answer, modes);
        k += static_cast<std::size_t>(n);
    }
    bytes = rest;
    return modes;
}

std::string alt_modes_on(const AltModes& modes) { return set_or_reset(modes, 'h'); }
std::string alt_modes_back(const AltModes& modes) { return set_or_reset(modes, 'l'); }

}  // namespace vx::platform::term
