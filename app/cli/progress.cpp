#include "app/cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace vx::cli {

Progress::Progress(bool quiet) : shown_(!quiet && ::isatty(STDERR_FILENO)) {}

void Progress::begin(const std::string& what, int total) {
    what_ = what;
    total_ = total;
    start_ = std::chrono::steady_clock::now();
    last_ = start_ - std::chrono::seconds(1);
    update(0);
}

void Progress::update(int done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (done < total_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    draw(done);
}

void Progress::draw(int done) {
    constexpr int width = 32;
    const int filled = total_ > 0 ? done * width / total_ : width;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, '.');
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char left[32] = "";
    if (done > 0 && done < total_) std::snprintf(left, sizeof left, ", %.1f s left", spent / done * (total_ - done));
    std::fprintf(stderr, "\r\033[K%s [%s] %d/%d words%s", what_.c_str(), bar.c_str(), done, total_, left);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::end() {
    if (!shown_ || !drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace vx::cli
