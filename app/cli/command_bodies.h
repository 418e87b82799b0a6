// The commands' bodies, a file each (app/cli/command_NAME.cpp), each the run
// of a row of the command table; series has its own (app/cli/series.h).
#pragma once

#include "app/cli/options.h"
#include "app/program_settings.h"

namespace vx::cli {

int command_read(const Options& o, const app::ProgramSettings& settings);
int command_verify(const Options& o, const app::ProgramSettings& settings);
std::string verify_refused_json(const Options& o, int status);
int command_write(const Options& o, const app::ProgramSettings& settings);
int command_show(const Options& o, const app::ProgramSettings& settings);
int command_image(const Options& o, const app::ProgramSettings& settings);
int command_ports(const Options& o, const app::ProgramSettings& settings);
int command_check_trace(const Options& o, const app::ProgramSettings& settings);

}  // namespace vx::cli
