#include "bench/stopwatch/child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

void exec_with(const std::string& program, const std::vector<std::string>& args, const Environment& env) {
    for (const auto& [name, value] : env.set) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::perror(program.c_str());
    ::_exit(127);
}

double seconds_of(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

}  // namespace

double monotonic_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

Timed run_timed(const std::string& program, const std::vector<std::string>& args, const Environment& env) {
    Timed t;
    const double start = monotonic_s();
    const pid_t pid = ::fork();
    if (pid < 0) return t;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        exec_with(program, args, env);
    }
    int status = 0;
    rusage use{};
    while (::wait4(pid, &status, 0, &use) < 0) {
    }
    t.wall = monotonic_s() - start;
    t.cpu = seconds_of(use.ru_utime) + seconds_of(use.ru_stime);
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return t;
}

TerminalChild::TerminalChild(const std::string& program, const Environment& env) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) exec_with(program, {}, env);
}

TerminalChild::~TerminalChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

bool TerminalChild::read_some(double seconds) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, int(seconds * 1000)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, std::size_t(n));
    return true;
}

bool TerminalChild::wait_for(const std::string& text, double seconds) {
    const double end = monotonic_s() + seconds;
    for (;;) {
        const std::size_t at = seen_.find(text);
        if (at != std::string::npos) {
            seen_.erase(0, at + text.size());
            return true;
        }
        const double left = end - monotonic_s();
        if (left <= 0) return false;
        read_some(left);
    }
}

void TerminalChild::settle(double quiet_s) {
    while (read_some(quiet_s)) {
    }
    seen_.clear();
}

void TerminalChild::type(const std::string& bytes) {
    if (::write(master_, bytes.data(), bytes.size()) < 0) std::perror("bench: pty");
}

double TerminalChild::cpu() const {
    // The scheduler's run time of every thread, in nanoseconds: /proc's
    // stat counts in ticks of 10 ms, too coarse for a few per cent of a
    // three-second exchange.
    double total = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ignored)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns) total += ns * 1e-9;
    }
    return total;
}

int TerminalChild::finish(double seconds) {
    const double end = monotonic_s() + seconds;
    int status = 0;
    while (monotonic_s() < end) {
        read_some(0.05);
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return -1;
}

}  // namespace bench
