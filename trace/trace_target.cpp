#include "trace/trace_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/voice.h"

namespace vx::platform {
namespace {
// A path that could name a file (PATH_MAX) is shown whole, control bytes
// escaped; a longer one is no path, and is cut.
std::string shown_path(const std::string& path) { return shown_value(path, path.size() <= 4096 ? 4096 : 80); }
}  // namespace

std::string cannot_create_trace(const std::string& path, int e) {
    return "cannot create the trace file '" + shown_path(path) + "' (VXPROG_TRACE): " + std::strerror(e) +
           "; check that its directory exists and is writable";
}

namespace {

std::unique_ptr<TraceTarget> refuse(std::string& error, std::string why) {
    error = std::move(why);
    return nullptr;
}

}  // namespace

std::unique_ptr<TraceTarget> TraceTarget::open(const std::string& path, std::string& error, UtcNow now) {
    if (!now) now = [] { return std::time(nullptr); };
    const bool named_as_directory = !path.empty() && path.back() == '/';
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    const int stat_error = errno;
    const bool is_directory = exists && S_ISDIR(st.st_mode);
    if (named_as_directory && !is_directory) {
        if (!exists && stat_error == ENOENT)
            return refuse(error, "the trace directory '" + shown_path(path) +
                                     "' (VXPROG_TRACE) does not exist; create it, or name a file for the trace");
        return refuse(error, "the trace directory '" + shown_path(path) +
                                 "' (VXPROG_TRACE) is not a directory; name a directory, or a file without the "
                                 "closing '/'");
    }
    if (is_directory) {
        // Files are only ever created there, never opened: a link to a
        // directory is as good as the directory.
        Fd dir_fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir_fd || ::faccessat(dir_fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            return refuse(error, "the trace directory '" + shown_path(path) + "' (VXPROG_TRACE) cannot take files: " +
                                     std::strerror(errno) + "; check its permissions, or name another directory");
        return std::unique_ptr<TraceTarget>(new TraceTarget(path, Fd(), std::move(dir_fd), std::move(now)));
    }

    // Only a regular file is ever truncated: a device, a FIFO or a link at
    // the path is refused before anything is written to it.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (!fd && errno == ELOOP)
        return refuse(error, "the trace file '" + shown_path(path) + "' (VXPROG_TRACE) is a symbolic link; name the file itself");
    if (!fd) return refuse(error, cannot_create_trace(path, errno));
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(error, "the trace file '" + path +
                                 "' (VXPROG_TRACE) is not a regular file; name a new or ordinary file");
    return std::unique_ptr<TraceTarget>(new TraceTarget(path, std::move(fd), Fd(), std::move(now)));
}

std::FILE* TraceTarget::next(std::string& error) {
    if (directory()) return next_in_directory(error);
    if (!fd_) {
        error = "the trace file '" + shown_path(path_) + "' (VXPROG_TRACE) has been written already";
        return nullptr;
    }
    const auto fail = [&](int e) -> std::FILE* {
        error = cannot_create_trace(path_, e);
        return nullptr;
    };
    if (::ftruncate(fd_.get(), 0) != 0) return fail(errno);
    std::FILE* file = ::fdopen(fd_.get(), "w");
    if (!file) return fail(errno);
    (void)fd_.release();
    current_ = path_;
    started_ = now_();
    return file;
}

std::FILE* TraceTarget::next_in_directory(std::string& error) {
    started_ = now_();
    std::tm utc{};
    ::gmtime_r(&started_, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string dir = path_.back() == '/' ? path_ : path_ + "/";
    // Another run in the same second has taken the name: the counter goes
    // on until a name is free, so no file is ever written twice.
    for (unsigned tries = 0; tries < 10000; ++tries) {
        char name[64];
        std::snprintf(name, sizeof name, "vxprog-%s-%03u.vcd", stamp, ++counter_);
        Fd fd(::openat(dir_fd_.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
        if (!fd && errno == EEXIST) continue;
        std::FILE* file = fd ? ::fdopen(fd.get(), "w") : nullptr;
        if (!file) {
            error = cannot_create_trace(dir + name, errno);
            return nullptr;
        }
        (void)fd.release();
        current_ = dir + name;
        return file;
    }
    error = "the trace directory '" + shown_path(path_) + "' (VXPROG_TRACE) has no free name for this second's files";
    return nullptr;
}

}  // namespace vx::platform
