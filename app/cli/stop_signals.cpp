#include "app/cli/stop_signals.h"

#include <csignal>

namespace vx::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

constexpr int stops[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                         SIGPROF, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPOLL};

void on_stop(int signal) {
    if (caught == 0) caught = signal;
}

}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    // A signal that the caller ignores (nohup) stays ignored.
    for (int s : stops) {
        struct sigaction before {};
        if (sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

int stop_signal() { return caught; }

void raise_caught_signal() {
    if (caught == 0) return;
    std::signal(caught, SIG_DFL);
    std::raise(caught);
}

}  // namespace vx::cli
