// check FILE: a logic analyser's capture of the ID writer's lines
// (a VCD of CS, SK, DI and DO, as sigrok-cli or this program writes one)
// checked against the program's own read of the same pager, run on the
// simulated ID writer with the words the capture shows: every exchange's
// command against the one the program sends there, every wait against the
// one it asks for, and the grid of a cable's tick.
#pragma once
#include <optional>
#include <string>

#include "trace/vcd_reader.h"

namespace vx::app {
struct ProgramSettings;
}

namespace vx::cli {

struct Options;

// What is wrong with a --channels value, or nothing. It names the file's
// signal of each line, e.g. CS=D0,SK=D1,DI=D2,DO=D3; a line it leaves out
// keeps its own name.
std::optional<std::string> parse_channels(const std::string& text, trace::Channels& channels);

// The command, given the program's read to run as the reference.
using ReadCommand = int (*)(const Options& options, const app::ProgramSettings& settings);
int check_trace(const Options& options, ReadCommand read);

}  // namespace vx::cli
