#include "app/cli/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iterator>
#include <optional>

#include "lock/lock.h"
#include "platform/fd.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

constexpr int esc = 27, sequence = 256;

// One key from the terminal: a byte, Esc alone, or `sequence` for an
// escape sequence (read to its final byte); -1 at the end of input.
int next_key(int fd) {
    unsigned char c = 0;
    if (::read(fd, &c, 1) != 1) return -1;
    if (c != esc) return c;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) return esc;
    unsigned char d = 0;
    if (::read(fd, &d, 1) != 1) return esc;
    if (d != '[' && d != 'O') return sequence;
    do {
        if (::poll(&p, 1, 50) <= 0 || ::read(fd, &d, 1) != 1) break;
    } while (d < 0x40 || d > 0x7E);
    return sequence;
}

// The terminal as it was before the prompt, for a fatal signal to put back:
// a crash must not leave the user's shell without echo.
termios restore_to{};
volatile sig_atomic_t restore_fd = -1;
constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
struct sigaction fatal_before[sizeof fatal_signals / sizeof fatal_signals[0]];

void on_fatal(int signal) {
    if (restore_fd >= 0) ::tcsetattr(restore_fd, TCSANOW, &restore_to);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The terminal settings back on every way out of the prompt.
class TerminalGuard {
public:
    TerminalGuard(int fd, const termios& saved) : fd_(fd) {
        restore_to = saved;
        restore_fd = fd;
        struct sigaction action {};
        action.sa_handler = on_fatal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (std::size_t k = 0; k < std::size(fatal_signals); ++k) sigaction(fatal_signals[k], &action, &fatal_before[k]);
    }
    ~TerminalGuard() {
        ::tcsetattr(fd_, TCSAFLUSH, &restore_to);
        restore_fd = -1;
        for (std::size_t k = 0; k < std::size(fatal_signals); ++k) sigaction(fatal_signals[k], &fatal_before[k], nullptr);
    }
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

private:
    int fd_;
};

void put(int fd, std::string_view text) {
    if (::write(fd, text.data(), text.size()) < 0) {
    }
}

}  // namespace

std::optional<std::uint32_t> ask_unlock_code() {
    const platform::Fd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    const int fd = tty.get();
    termios saved{};
    if (!tty || ::tcgetattr(fd, &saved) != 0) return std::nullopt;
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    std::optional<TerminalGuard> guard;
    guard.emplace(fd, saved);
    ::tcsetattr(fd, TCSAFLUSH, &raw);
    // On the terminal itself, not standard error: a redirected standard error
    // would hide the question from the one who must answer it.
    put(fd, platform::named("the pager is locked; unlock code: "));
    // The screen's prompt: keys before the first digit, '-', Enter or Esc
    // are passed over; then seven characters at most, each shown as '*';
    // Esc ends it as if nothing had been typed; keys that are sequences
    // (arrows and the like, which the screen gets as extended keys) are
    // dropped.
    char typed[8] = {};
    int n = 0;
    bool started = false;
    for (;;) {
        int c = next_key(fd);
        if (c < 0) break;
        if (!started) {
            if (!((c >= '0' && c <= '9') || c == '-' || c == '\r' || c == '\n' || c == esc)) continue;
            started = true;
        }
        if (c == '\r' || c == '\n') break;
        if (c == esc) {
            while (n > 0) {
                put(fd, "\b \b");
                --n;
            }
            break;
        }
        if ((c == 8 || c == 127) && n > 0) {
            --n;
            put(fd, "\b \b");
        } else if (c >= 32 && c <= 126 && n < 7) {
            typed[n++] = static_cast<char>(c);
            put(fd, "*");
        }
    }
    typed[n] = '\0';
    put(fd, "\r\n");
    guard.reset();
    const std::uint32_t code = code_of(typed);
    std::memset(typed, 0, sizeof typed);
    return code;
}

}  // namespace vx::cli
