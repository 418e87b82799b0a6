#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::platform::term {
namespace {

// A signal handler can reach nothing but these: the one piece of process-wide
// state of the terminal front end.
volatile std::sig_atomic_t quit_flag = 0;
volatile std::sig_atomic_t resize_flag = 0;
int pipe_read = -1;
int pipe_write = -1;

extern "C" void on_signal(int signal) {
    const int saved = errno;
    if (signal == SIGWINCH)
        resize_flag = 1;
    else
        quit_flag = 1;
    const char byte = 0;
    // A full pipe already wakes the waiter.
    [[maybe_unused]] const ssize_t n = write(pipe_write, &byte, 1);
    errno = saved;
}

}  // namespace

bool SignalWatch::install(std::string& error) {
    if (pipe_write >= 0) {
        error = "the terminal's signal handlers are installed twice";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot make the signal wake-up pipe: ") + std::strerror(errno);
        return false;
    }
    pipe_read = fds[0];
    pipe_write = fds[1];
    quit_flag = 0;
    resize_flag = 0;

    struct sigaction action {};
    action.sa_handler = on_signal;
    // Restarting keeps the terminal's reads and writes whole; poll and the
    // clock's sleep come back with EINTR whatever this says.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : watched) sigaddset(&action.sa_mask, s);

    for (int k = 0; k < 5; ++k) {
        sigaction(watched[k], nullptr, &previous_[k]);
        if (watched[k] != SIGWINCH && previous_[k].sa_handler == SIG_IGN) continue;
        if (sigaction(watched[k], &action, nullptr) == 0) replaced_[k] = true;
    }
    installed_ = true;
    return true;
}

SignalWatch::~SignalWatch() {
    if (!installed_) return;
    for (int k = 0; k < 5; ++k)
        if (replaced_[k]) sigaction(watched[k], &previous_[k], nullptr);
    close(pipe_read);
    close(pipe_write);
    pipe_read = pipe_write = -1;
}

int SignalWatch::wake_fd() const { return pipe_read; }

void SignalWatch::drain() {
    char buffer[64];
    while (read(pipe_read, buffer, sizeof buffer) > 0) {
    }
}

bool SignalWatch::quit_requested() const { return quit_flag != 0; }

bool SignalWatch::resize_pending() const { return resize_flag != 0; }

bool SignalWatch::take_resize() {
    if (!resize_flag) return false;
    resize_flag = 0;
    return true;
}

}  // namespace vx::platform::term
