// A descriptor the code opened itself, outside the Sys seam, closed when its
// owner goes (one opened through a Sys is a SysFd).
#pragma once
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vx::platform {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            (void)reset();
            fd_ = other.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // A close at the end of a scope leaves errno as the failure before it
    // set it, for the message that is still to be made from it.
    ~Fd() {
        const int e = errno;
        (void)reset();
        errno = e;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller (to fdopen, say), who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now: false, with errno, when close failed; true when it
    // closed or none was open.
    bool reset() { return fd_ < 0 || ::close(release()) == 0; }

private:
    int fd_ = -1;
};

}  // namespace vx::platform
