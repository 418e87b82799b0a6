// vxprog series: one template into a batch of pagers, one pager after the
// other in the jig, each with its own addresses, each backed up, written,
// verified and logged.
#pragma once
#include "app/cli/options.h"
#include "app/program_settings.h"

namespace vx::cli {

int command_series(const Options& options, const app::ProgramSettings& settings);

}  // namespace vx::cli
