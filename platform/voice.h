// The program's one voice on standard error: every line that the adapters,
// the trace, the settings and the command line report goes through here,
// with the program's name put in front in this one place.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// The name every reported line starts with.
inline constexpr std::string_view program_name = "vxprog";

// Reports one line: "vxprog: " and the text, shown as shown_value shows a
// value but whole, and a line feed.
void say(std::string_view line);
// The same, formatted as printf formats.
void sayf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The start of a line that the caller ends itself (a prompt, a line that
// gets its figures later): "vxprog: " and the text, no line feed.
void say_start(std::string_view text);
// Text without the name: the end of a line that say_start began, or a line
// that belongs to the one before (the hint after a usage error).
void say_more(std::string_view text);

// "vxprog: " and the text, for a line that goes elsewhere than the voice's
// sink (a prompt on the terminal itself).
std::string named(std::string_view text);
// printf's formatting into a string, for a function that takes a format of
// its own and adds to the line before it is said.
std::string vformat(const char* format, std::va_list args);
// Reports the lines of a list from the one numbered `before` on: what a
// last step (a release, a drain) added to diagnostics already reported.
void say_added(const std::vector<std::string>& lines, std::size_t before);

// How much the voice says. The result lines, the refusals and the errors
// are always said (the command line keeps its results back under -q);
// above them a narrative of what the program does (the adapter's open
// steps), and the detail under it (the exchanges on the lines). The two
// are silent unless asked for, and never carry a secret's value.
enum class Level { result, narrative, detail };
void set_voice_level(Level level);
// Whether a line of this level is said: for a caller whose line is dear to
// make.
bool heard(Level level);
// say() and sayf() at a level: nothing unless the voice's level reaches it.
void say_at(Level level, std::string_view line);
void sayf_at(Level level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A value from the settings, the environment or the command line as a line
// may show it: control bytes, and bytes above 127 that are not a printable
// UTF-8 character (a C1 control, a stray or overlong byte), written as
// \xNN, and cut after most bytes (80 unless a path must be shown whole)
// with "...", so that no value can move the cursor, end a line or flood the
// terminal.
std::string shown_value(std::string_view value, std::size_t most = 80);

// Where the lines go. The default writes them to standard error; a test
// catches them with its own. nullptr puts the default back.
using VoiceSink = void (*)(std::string_view text);
void set_voice_sink(VoiceSink sink);
// The sink in use, for one that passes the lines on to it.
VoiceSink voice_sink();

}  // namespace vx::platform
