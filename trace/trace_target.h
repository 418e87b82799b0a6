// Where VXPROG_TRACE puts the trace: one file, emptied when the trace
// begins; or, when it names a directory, a new file there for every
// transaction, named by the UTC time it starts and a counter:
// vxprog-20261224T061500Z-001.vcd, vxprog-20261224T061503Z-002.vcd, ...
#pragma once
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/fd.h"

namespace vx::platform {

class TraceTarget {
public:
    using UtcNow = std::function<std::time_t()>;

    // A file is opened (or created) and left as it is; a directory must
    // exist and be writable. Returns nullptr and says why in error when the
    // path cannot take a trace.
    static std::unique_ptr<TraceTarget> open(const std::string& path, std::string& error, UtcNow now = {});
    bool directory() const { return bool(dir_fd_); }
    // The file to write next, empty: the trace file itself, or a new file
    // in the directory (never one that exists). nullptr with error set when
    // it cannot be had. In file mode there is one only.
    std::FILE* next(std::string& error);
    // The path of the file that next() gave last.
    const std::string& current() const { return current_; }
    // The UTC time at which that file was started.
    std::time_t started() const { return started_; }

private:
    TraceTarget(std::string path, Fd fd, Fd dir_fd, UtcNow now)
        : path_(std::move(path)), fd_(std::move(fd)), dir_fd_(std::move(dir_fd)), now_(std::move(now)) {}
    std::FILE* next_in_directory(std::string& error);

    std::string path_;
    Fd fd_;      // file mode, until next()
    Fd dir_fd_;  // directory mode
    UtcNow now_;
    unsigned counter_ = 0;
    std::string current_;
    std::time_t started_ = 0;
};

// The refusal of a file that cannot be made, with what to check.
std::string cannot_create_trace(const std::string& path, int error_number);

}  // namespace vx::platform
