#include "bench/stopwatch/load.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/stopwatch/child.h"

namespace bench {

Load::Load(int cores, double seconds) {
    for (int k = 0; k < cores; ++k) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const double end = monotonic_s() + seconds;
            while (monotonic_s() < end) {
            }
            ::_exit(0);
        }
        if (pid > 0) spinners_.push_back(pid);
    }
}

Load::~Load() {
    for (const pid_t pid : spinners_) ::kill(pid, SIGKILL);
    for (const pid_t pid : spinners_) ::waitpid(pid, nullptr, 0);
}

}  // namespace bench
