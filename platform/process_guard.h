// Keeps a secret that the environment hands to the program (the unlock code)
// out of reach of other processes and out of core files.
#pragma once
#include <optional>
#include <string>

namespace vx::platform {

// To be called first in main, before anything reads the variable: when it is
// set, the process is made non-dumpable for the rest of its life (no core
// file; no debugger may attach, not even one of the same user; its memory
// and environment under /proc only for root) and its core size limit is made
// 0. Returns why that could not be done; the program must not go on then.
std::optional<std::string> guard_secret(const char* variable);

// Overwrites the value of the variable in the environment where it lies,
// once it has been read: the variable stays, empty.
void scrub_environment(const char* variable);

}  // namespace vx::platform
