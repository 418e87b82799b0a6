#include "app/cli/prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "lock/lock.h"

namespace vx::cli {
namespace {

void say(int fd, const char* text) {
    if (::write(fd, text, std::strlen(text)) < 0) {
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
    say(fd, "vxprog: the pager is locked; unlock code: ");
    // The prompt of the screen: seven characters at most, each shown as '*'.
    char typed[8] = {};
    int n = 0;
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got <= 0) break;
        if (c == '\r' || c == '\n') break;
        if ((c == 8 || c == 127) && n > 0) {
            --n;
            say(fd, "\b \b");
        } else if (c >= 32 && c <= 126 && n < 7) {
            typed[n++] = c;
            say(fd, "*");
        }
    }
    typed[n] = '\0';
    say(fd, "\r\n");
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    const std::uint32_t code = code_of(typed);
    std::memset(typed, 0, sizeof typed);
    return code;
}

}  // namespace vx::cli
