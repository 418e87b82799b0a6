// The commands of the command line, one row each: the parser, the dispatch
// and the usage text are all made from these rows.
#pragma once
#include <span>
#include <string_view>

namespace vx::app {
struct ProgramSettings;
}

namespace vx::cli {

struct Options;

// The FILE a command takes.
enum class FileArgument { none, needed, optional };

// When a command reads the settings and opens an adapter.
enum class OpensAdapter { never, always, without_file };

// The options a command takes besides -q, -h and -V, as bits.
enum Takes : unsigned {
    takes_force = 1u << 0,
    takes_dry_run = 1u << 1,
    takes_no_backup = 1u << 2,
    takes_unlock = 1u << 3,
    takes_json = 1u << 4,
    takes_image_values = 1u << 5,  // --from and the values of an image
    takes_format = 1u << 6,        // --format of the image files
    takes_series = 1u << 7,        // the steps, the count and the log of a series
};

struct Command {
    const char* name;
    FileArgument file;
    // What "-" stands for as its FILE: "standard input" or "standard output".
    const char* dash;
    unsigned takes;
    OpensAdapter adapter;
    // Its exit status. The settings are read only when it opens an adapter.
    int (*run)(const Options& options, const app::ProgramSettings& settings);
    // Its lines in the usage text, '\n' between them.
    const char* help;
};

std::span<const Command> commands();
// The row of that name, or nullptr.
const Command* find_command(std::string_view name);

}  // namespace vx::cli
