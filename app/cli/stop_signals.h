// The signals that end a command: caught while it works, so that it stops
// at a word's edge and leaves the ID writer through the exit sequence; once
// the command is over, raised again, so that a shell sees the process end
// by the signal.
#pragma once

namespace vx::cli {

void catch_stop_signals();
// The signal caught since catch_stop_signals(), or 0.
int stop_signal();
// Ends the process by the caught signal, if there was one.
void raise_caught_signal();

}  // namespace vx::cli
