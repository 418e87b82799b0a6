// The command line: read, write, verify, show and build EEPROM images, and
// list the adapters, without the screen.
#pragma once

namespace vx::cli {

// Runs the command that the arguments name; returns the exit status.
int run(int argc, char** argv);

}  // namespace vx::cli
