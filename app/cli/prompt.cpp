#include "app/cli/prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "lock/lock.h"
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

void put(int fd, std::string_view text) {
    if (::write(fd, text.data(), text.size()) < 0) {
    }
}

}  // namespace

std::optional<std::uint32_t> ask_unlock_code() {
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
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
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    const std::uint32_t code = code_of(typed);
    std::memset(typed, 0, sizeof typed);
    return code;
}

}  // namespace vx::cli
