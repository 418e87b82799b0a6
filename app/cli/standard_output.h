// Every write to standard output, checked: a full disk or /dev/full is
// reported ("write error: No space left on device") and makes the command
// end with status 2, never 0. A pipe whose reader has gone ends the
// process by SIGPIPE, as other tools end, unless SIGPIPE is ignored: then
// it is such an error too ("Broken pipe").
#pragma once
#include <string_view>

namespace vx::cli {

// Writes text and flushes it; ok, or usage when it failed (said).
int put_out(std::string_view text);
// The end of a run: the flush of what is still buffered; ok, or usage
// when it or an earlier write failed (said once).
int close_out();

}  // namespace vx::cli
