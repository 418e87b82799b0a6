#include "platform/voice.h"

#include <cstdarg>
#include <cstdio>

namespace vx::platform {
namespace {

void to_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

VoiceSink sink = to_stderr;
Level said_up_to = Level::result;

}  // namespace

namespace {

// The length of the UTF-8 sequence of a printable character at value[k], or
// 0: a byte that starts none, an overlong form, a surrogate, or a C1 control
// (U+0080 to U+009F), which a terminal may take as the start of a command.
std::size_t printable_utf8(std::string_view value, std::size_t k) {
    const auto at = [&](std::size_t n) { return k + n < value.size() ? static_cast<unsigned char>(value[k + n]) : 0u; };
    const unsigned lead = at(0);
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) return 0;
    for (std::size_t n = 1; n < length; ++n)
        if ((at(n) & 0xC0) != 0x80) return 0;
    const unsigned second = at(1);
    if (lead == 0xC2 && second <= 0x9F) return 0;
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return length;
}

}  // namespace

std::string shown_value(std::string_view value, std::size_t shown) {
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    std::size_t k = 0;
    while (k < value.size() && k < shown) {
        const auto c = static_cast<unsigned char>(value[k]);
        const std::size_t length = c < 0x80 ? (c < 0x20 || c == 0x7F ? 0 : 1) : printable_utf8(value, k);
        if (length == 0) {
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 0xF];
            ++k;
        } else {
            text.append(value.substr(k, length));
            k += length;
        }
    }
    if (value.size() > k) text += "...";
    return text;
}

void set_voice_sink(VoiceSink s) { sink = s ? s : to_stderr; }
VoiceSink voice_sink() { return sink; }

std::string named(std::string_view text) {
    std::string line;
    line.reserve(program_name.size() + 2 + text.size());
    line.append(program_name).append(": ").append(text);
    return line;
}

void say_start(std::string_view text) { sink(named(text)); }

void say_more(std::string_view text) { sink(text); }

// A line is shown as a value is: a refusal that quotes what was given (a
// frequency, a plan's cell) can carry no byte that moves the cursor.
void say(std::string_view line) {
    std::string text = shown_value(line, line.size());
    text += '\n';
    say_start(text);
}

std::string vformat(const char* format, std::va_list args) {
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void sayf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    say(text);
}

void set_voice_level(Level level) { said_up_to = level; }

bool heard(Level level) { return level <= said_up_to; }

void say_at(Level level, std::string_view line) {
    if (heard(level)) say(line);
}

void sayf_at(Level level, const char* format, ...) {
    if (!heard(level)) return;
    std::va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    say(text);
}

void say_added(const std::vector<std::string>& lines, std::size_t before) {
    for (std::size_t k = before; k < lines.size(); ++k) say(lines[k]);
}

}  // namespace vx::platform
