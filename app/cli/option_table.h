// The options of the command line, one row each: the getopt tables, the
// parser, the "does not go with" checks, the usage text and the manual
// page's option list are all made from these rows.
#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vx::cli {

struct Options;

// The usage error of a value, or nothing.
using Refusal = std::optional<std::string>;

// The headed lists of the usage text; the manual page has the first two in
// one list and the last in another.
enum class OptionGroup { general, image_values, series };

struct OptionRow {
    const char* name;    // --name
    char letter;         // -x, or 0 for none
    const char* argument;  // the value as the usage names it ("FILE"); nullptr: it takes none
    // The commands it goes with, their names separated by blanks; nullptr:
    // every command, and the program without one (-h, -V, -q).
    const char* commands;
    OptionGroup group;
    // Puts the value (nullptr for an option without one) into the options.
    Refusal (*set)(Options& options, const char* value);
    // Its text in the usage, '\n' between lines; nullptr: listed on the line
    // of the row before, which names it in `shown`.
    const char* help;
    // What the usage names it by where that is not "-x, --name ARGUMENT".
    const char* shown = nullptr;
    // Listed under the row before in the manual page.
    bool joined_in_manual = false;
    // Goes with the program without a command too: the full screen.
    bool without_command = false;
    // Why this build lacks it (it is then left out of the usage and refused
    // after the command), or nothing.
    Refusal (*missing)() = nullptr;
};

std::span<const OptionRow> option_rows();
// Whether the row goes with the command of that name.
bool goes_with(const OptionRow& row, std::string_view command);
// Whether a list of names separated by blanks holds that name.
bool listed(const char* names, std::string_view name);

}  // namespace vx::cli
