// The progress of a command on standard error, when that is a terminal: a
// bar of the words done, and the time left, redrawn between words at most
// five times a second.
#pragma once
#include <chrono>
#include <string>

namespace vx::cli {

class Progress {
public:
    explicit Progress(bool quiet);
    // A new stretch of work: what it is and how many words it takes.
    void begin(const std::string& what, int total);
    void update(int done);
    // Takes the bar off the line.
    void end();

private:
    void draw(int done);

    bool shown_;
    std::string what_;
    int total_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace vx::cli
