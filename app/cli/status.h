// The exit statuses of the command line, for scripts.
#pragma once
#include <span>

namespace vx::cli {

enum Status : int {
    ok = 0,
    failed = 1,       // the pager answered but the command failed
    usage = 2,        // usage, settings or file errors
    no_writer = 3,    // no ID writer answered the probe, or no chip answered
    locked = 4,       // the pager is locked and no code was given, or it was refused
    internal = 70,    // an internal error
};

// Each status with what it means, in order.
struct StatusRow {
    int status;
    const char* meaning;
};
std::span<const StatusRow> status_rows();

}  // namespace vx::cli
