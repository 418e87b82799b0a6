// The signals that end the program or change the terminal's size. Handlers
// only set a flag and write a byte to a pipe, so that a key wait (poll on the
// pipe and the terminal) wakes at once; the program acts on the flags where
// it may: the end at a key wait, never in the middle of an EEPROM exchange.
#pragma once
#include <csignal>
#include <string>

namespace vx::platform::term {

class SignalWatch {
public:
    SignalWatch() = default;
    ~SignalWatch();  // puts the previous handlers back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // Catches SIGTERM, SIGHUP, SIGINT, SIGQUIT and SIGWINCH. A signal that
    // was ignored when the program started (nohup, a background job) stays
    // ignored. Only one watch may be installed at a time.
    bool install(std::string& error);

    // Readable when a signal has come since the last drain().
    int wake_fd() const;
    void drain();
    bool quit_requested() const;
    // True once for every run of size changes.
    bool take_resize();
    bool resize_pending() const;

private:
    static constexpr int watched[5] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
    struct sigaction previous_[5] = {};
    bool replaced_[5] = {};
    bool installed_ = false;
};

}  // namespace vx::platform::term
