// The signals that end the program or change the terminal's size. Handlers
// only set a flag and write a byte to a pipe, so that a key wait (poll on the
// pipe and the terminal) wakes at once; the program acts on the flags where
// it may: the end and a stop at a key wait, never in the middle of an EEPROM
// exchange.
//
// The fatal signals (a crash, an abort) cannot wait for a key: their handler
// gives the terminal back with bytes and modes prepared beforehand, on a
// stack of its own, touches no port, and then lets the signal end the
// process as it would have.
#pragma once
#include <termios.h>

#include <csignal>
#include <string>

namespace vx::platform::term {

class SignalWatch {
public:
    SignalWatch() = default;
    ~SignalWatch();  // puts the previous handlers and signal stack back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Catches the signals whose default action ends the process (SIGTERM,
    // SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    // SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL) as a request to quit, SIGTSTP as a
    // request to stop, and SIGWINCH. A signal that was ignored when the
    // program started (nohup, a background job) stays ignored. Only one
    // watch may be installed at a time.
    bool install(std::string& error);

    // From now on a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
    // SIGSYS, SIGTRAP) writes bytes to fd and sets the terminal's modes on fd
    // back to modes before the process ends by it. Needs install() first.
    bool restore_on_fatal(int fd, const termios& modes, const std::string& bytes, std::string& error);
    // The terminal has been given back: a fatal signal now only ends the
    // process. Safe to call from anywhere, at any time.
    static void terminal_given_back();

    // Readable when a signal has come since the last drain().
    int wake_fd() const;
    void drain();
    bool quit_requested() const;
    // True once for every run of size changes.
    bool take_resize();
    bool resize_pending() const;
    // True once for every run of stop requests.
    bool take_stop();
    // Stops the process as SIGTSTP's default action does, and returns when
    // it is continued; the watch catches the next stop again. A stop that
    // comes after the last take_stop() is taken when the watch ends.
    void stop_process();

private:
    static constexpr int watched[14] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                        SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGWINCH, SIGTSTP};
    static constexpr int fatal[7] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
    struct sigaction previous_[14] = {};
    bool replaced_[14] = {};
    struct sigaction previous_fatal_[7] = {};
    bool fatal_replaced_[7] = {};
    stack_t previous_stack_ = {};
    bool stack_replaced_ = false;
    bool installed_ = false;
};

}  // namespace vx::platform::term
