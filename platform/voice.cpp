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

}  // namespace

void set_voice_sink(VoiceSink s) { sink = s ? s : to_stderr; }

void say_start(std::string_view text) {
    std::string line;
    line.reserve(program_name.size() + 2 + text.size());
    line.append(program_name).append(": ").append(text);
    sink(line);
}

void say(std::string_view line) {
    std::string text(line);
    text += '\n';
    say_start(text);
}

void sayf(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    say(text);
}

void say_added(const std::vector<std::string>& lines, std::size_t before) {
    for (std::size_t k = before; k < lines.size(); ++k) say(lines[k]);
}

}  // namespace vx::platform
