#include "platform/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace vx::platform::term {
namespace {

// A signal handler can reach nothing but these: the one piece of process-wide
// state of the terminal front end.
volatile std::sig_atomic_t quit_flag = 0;
volatile std::sig_atomic_t resize_flag = 0;
volatile std::sig_atomic_t stop_flag = 0;
int pipe_read = -1;
int pipe_write = -1;

extern "C" void on_signal(int signal) {
    const int saved = errno;
    if (signal == SIGWINCH)
        resize_flag = 1;
    else if (signal == SIGTSTP)
        stop_flag = 1;
    else
        quit_flag = 1;
    const char byte = 0;
    // A full pipe already wakes the waiter.
    [[maybe_unused]] const ssize_t n = write(pipe_write, &byte, 1);
    errno = saved;
}

// What a fatal signal gives back to the terminal, prepared while the program
// could still allocate and look things up. Far more than any terminal's
// sequence to leave full-screen mode needs.
constexpr std::size_t restore_capacity = 512;
char restore_bytes[restore_capacity];
std::size_t restore_length = 0;
int restore_fd = -1;
termios restore_modes{};
volatile std::sig_atomic_t restore_armed = 0;

// The handler runs here, so that a stack overflow can still be handled.
constexpr std::size_t fatal_stack_size = 64 * 1024;
alignas(16) char fatal_stack[fatal_stack_size];

// Only async-signal-safe calls: write, tcsetattr, raise.
extern "C" void on_fatal(int signal) {
    if (restore_armed) {
        restore_armed = 0;
        std::size_t done = 0;
        for (int attempts = 0; done < restore_length && attempts < 64; ++attempts) {
            const ssize_t n = write(restore_fd, restore_bytes + done, restore_length - done);
            if (n > 0) done += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EINTR) break;
        }
        tcsetattr(restore_fd, TCSANOW, &restore_modes);
    }
    // The handler was reset to the default on entry and the signal is not
    // blocked in it: this ends the process as the signal would have. A fault
    // that came from an instruction comes again on return, with the same end.
    raise(signal);
}

struct sigaction watch_action(const int (&watched)[14]) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    // Restarting keeps the terminal's reads and writes whole; poll and the
    // clock's sleep come back with EINTR whatever this says.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int s : watched) sigaddset(&action.sa_mask, s);
    return action;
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
    stop_flag = 0;

    const struct sigaction action = watch_action(watched);

    for (std::size_t k = 0; k < std::size(watched); ++k) {
        sigaction(watched[k], nullptr, &previous_[k]);
        if (watched[k] != SIGWINCH && previous_[k].sa_handler == SIG_IGN) continue;
        if (sigaction(watched[k], &action, nullptr) == 0) replaced_[k] = true;
    }
    installed_ = true;
    return true;
}

bool SignalWatch::restore_on_fatal(int fd, const termios& modes, const std::string& bytes, std::string& error) {
    if (!installed_) {
        error = "the terminal's fatal-signal handlers need the signal watch installed first";
        return false;
    }
    if (bytes.size() > restore_capacity) {
        error = "the terminal's sequence to leave full-screen mode is " + std::to_string(bytes.size()) +
                " bytes, more than the " + std::to_string(restore_capacity) + " kept for a crash; check TERM";
        return false;
    }
    restore_armed = 0;
    std::memcpy(restore_bytes, bytes.data(), bytes.size());
    restore_length = bytes.size();
    restore_fd = fd;
    restore_modes = modes;

    if (!stack_replaced_) {
        stack_t stack{};
        stack.ss_sp = fatal_stack;
        stack.ss_size = fatal_stack_size;
        if (sigaltstack(&stack, &previous_stack_) != 0) {
            error = std::string("cannot set up the stack for the crash handler: ") + std::strerror(errno);
            return false;
        }
        stack_replaced_ = true;
    }
    struct sigaction action {};
    action.sa_handler = on_fatal;
    // Reset to the default on entry and not blocked, so that the raise in the
    // handler ends the process, and a second fault in it too.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t k = 0; k < std::size(fatal); ++k) {
        if (fatal_replaced_[k]) continue;
        if (sigaction(fatal[k], &action, &previous_fatal_[k]) != 0) {
            error = std::string("cannot catch signal ") + std::to_string(fatal[k]) + ": " + std::strerror(errno);
            return false;
        }
        fatal_replaced_[k] = true;
    }
    restore_armed = 1;
    return true;
}

void SignalWatch::terminal_given_back() { restore_armed = 0; }

SignalWatch::~SignalWatch() {
    if (!installed_) return;
    restore_armed = 0;
    for (std::size_t k = 0; k < std::size(fatal); ++k)
        if (fatal_replaced_[k]) sigaction(fatal[k], &previous_fatal_[k], nullptr);
    if (stack_replaced_) sigaltstack(&previous_stack_, nullptr);
    for (std::size_t k = 0; k < std::size(watched); ++k)
        if (replaced_[k]) sigaction(watched[k], &previous_[k], nullptr);
    // Handled as it would have been without the watch.
    if (stop_flag) raise(SIGTSTP);
    stop_flag = 0;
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

bool SignalWatch::take_stop() {
    if (!stop_flag) return false;
    stop_flag = 0;
    return true;
}

// SIGTSTP is not blocked here (the program takes it outside its handler), so
// with the default action back the raise stops the process at once; in an
// orphaned process group the kernel drops it and the raise returns.
void SignalWatch::stop_process() {
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    raise(SIGTSTP);
    const struct sigaction action = watch_action(watched);
    sigaction(SIGTSTP, &action, nullptr);
}

}  // namespace vx::platform::term
