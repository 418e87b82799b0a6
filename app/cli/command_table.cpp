#include "app/cli/commands.h"

#include "app/cli/command_bodies.h"
#include "app/cli/series.h"

namespace vx::cli {
namespace {

// One row a command; usage_text() lists them in this order.
const Command command_table[] = {
    {.name = "read",
     .file = FileArgument::needed,
     .dash = "standard output",
     .adapter = OpensAdapter::always,
     .run = command_read,
     .help = "read all 64 words of the pager into FILE\n"
             "(- for standard output)"},
    {.name = "write",
     .file = FileArgument::needed,
     .dash = "standard input",
     .adapter = OpensAdapter::always,
     .run = command_write,
     .help = "write FILE into the pager (- for standard input): back up\n"
             "the pager, write the words that differ, read all 64 back\n"
             "and compare"},
    {.name = "verify",
     .file = FileArgument::needed,
     .dash = "standard input",
     .adapter = OpensAdapter::always,
     .run = command_verify,
     .help = "compare the pager with FILE and list the words that differ",
     .refused_json = verify_refused_json},
    {.name = "show",
     .file = FileArgument::optional,
     .dash = "standard input",
     .adapter = OpensAdapter::without_file,
     .run = command_show,
     .help = "decode an image: FILE, or the pager when no FILE is given"},
    {.name = "image",
     .file = FileArgument::needed,
     .dash = "standard output",
     .adapter = OpensAdapter::never,
     .run = command_image,
     .help = "build an image from the start settings and the values below"},
    {.name = "series",
     .file = FileArgument::none,
     .dash = "",
     .adapter = OpensAdapter::always,
     .run = command_series,
     .help = "program a batch of pagers from one template, one after the\n"
             "other in the jig, each with its own addresses, backed up,\n"
             "verified and logged",
     .needs = "log resume"},
    {.name = "ports",
     .file = FileArgument::none,
     .dash = "",
     .adapter = OpensAdapter::always,
     .run = command_ports,
     .help = "list each adapter, what it finds, and whether the ID writer\n"
             "answers its probe there; the probe writes the data and\n"
             "control registers of each port as start-up does, and ends\n"
             "with the exit sequence"},
    {.name = "check",
     .file = FileArgument::needed,
     .dash = "standard input",
     .adapter = OpensAdapter::never,
     .run = command_check_trace,
     .help = "check a logic analyser's capture FILE (a VCD of CS, SK, DI\n"
             "and DO; - for standard input) of one read against the\n"
             "program's own: its commands, every wait, and the grid of a\n"
             "cable's tick"},
};

}  // namespace

std::span<const Command> commands() { return command_table; }

const Command* find_command(std::string_view name) {
    for (const Command& c : command_table)
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace vx::cli
