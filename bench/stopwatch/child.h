// The program run as a separate process, timed from outside: what a
// stopwatch and the kernel's accounting see, nothing the program reports
// about itself.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct Environment {
    std::vector<std::pair<std::string, std::string>> set;
};

// One finished process: its wall time from the spawn to its reaping, its
// user and system time, and its exit status.
struct Timed {
    double wall = 0, cpu = 0;
    int status = -1;
};

// Runs program with args and the environment's additions, standard input
// and output on /dev/null, and waits for it.
Timed run_timed(const std::string& program, const std::vector<std::string>& args, const Environment& env);

// A process on a pseudo-terminal of 80 x 25, for the full screen.
class TerminalChild {
public:
    TerminalChild(const std::string& program, const Environment& env);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    bool started() const { return pid_ > 0; }
    // Reads what the program draws until text appears in it (counted from
    // the last call) or seconds pass; false on the time-out.
    bool wait_for(const std::string& text, double seconds);
    // Reads until the program has drawn nothing for quiet_s.
    void settle(double quiet_s);
    void type(const std::string& bytes);
    // The process's user and system time so far, from /proc.
    double cpu() const;
    // Waits for the end; its exit status.
    int finish(double seconds);

private:
    bool read_some(double seconds);
    pid_t pid_ = -1;
    int master_ = -1;
    std::string seen_;
};

double monotonic_s();

}  // namespace bench
