#include "app/cli/check_trace.h"
#include "app/cli/command_bodies.h"

namespace vx::cli {

int command_check_trace(const Options& o, const app::ProgramSettings&) { return check_trace(o, command_read); }

}  // namespace vx::cli
