// The command line: read, write, verify, show and build EEPROM images, and
// list the adapters, without the screen.
#pragma once
#include <functional>

namespace vx::app {
struct ProgramSettings;
}

namespace vx::cli {

// The full-screen program on the settings read (with those of -p); its
// exit status.
using FullScreen = std::function<int(const app::ProgramSettings& settings)>;

// Runs the command that the arguments name, or the full screen when they
// name none (-p alone); returns the exit status. Without full_screen (a
// test, a bench) -p alone is refused as no command.
int run(int argc, char** argv, const FullScreen& full_screen = {});

}  // namespace vx::cli
