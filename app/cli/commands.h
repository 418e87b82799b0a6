// The commands of the command line, one row each: the parser, the dispatch
// and the usage text are all made from these rows; the options name the
// commands they go with (app/cli/option_table.cpp).
#pragma once
#include <span>
#include <string>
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

struct Command {
    const char* name;
    FileArgument file;
    // What "-" stands for as its FILE: "standard input" or "standard output".
    const char* dash;
    OpensAdapter adapter;
    // Its exit status. The settings are read only when it opens an adapter.
    int (*run)(const Options& options, const app::ProgramSettings& settings);
    // Its lines in the usage text, '\n' between them.
    const char* help;
    // Options of which a run needs one (the command itself refuses a run
    // without), by name, separated by blanks; the manual page's synopsis
    // gives each a line of its own. nullptr: none.
    const char* needs = nullptr;
    // Under --json, the document of a run refused before its run was
    // called (a usage or settings error), for a command whose document
    // tells failures as well; nullptr: none, the refusal is the lines alone.
    std::string (*refused_json)(const Options& options, int status) = nullptr;
};

std::span<const Command> commands();
// The row of that name, or nullptr.
const Command* find_command(std::string_view name);

}  // namespace vx::cli
