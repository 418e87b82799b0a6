#include "app/cli/status.h"

namespace vx::cli {
namespace {

// The texts that --help, the manual page's EXIT STATUS and
// doc/command-line.md all give (a test holds the last two to these).
const StatusRow status_table[] = {
    {ok, "success"},
    {failed, "the pager answered but the command failed: a word differs, a ready poll ran out, or the link was "
             "too noisy to read the pager"},
    {usage, "usage, settings or file errors, or standard output could not be written"},
    {no_writer, "no ID writer answered the probe, or no chip answered on it, or every word read 0x0000 while DO "
                "rests low with CS low (DO held low, or a pager of zeros)"},
    {locked, "the pager is locked and no code was given, or the code was refused"},
    {internal, "an internal error"},
};

}  // namespace

std::span<const StatusRow> status_rows() { return status_table; }

}  // namespace vx::cli
