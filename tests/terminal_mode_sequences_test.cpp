// What the front end sends a terminal about its modes at start and on each
// way out, per terminal type: the keypad back in numeric mode after smkx
// (except under tmux and screen), and on the xterm entries the Alt and Meta
// modes 1036 and 1039 asked for first and given back exactly, after a normal
// end, SIGTERM, an uncaught exception and SIGSEGV. The program runs in a
// child on a pseudo-terminal; the test is the terminal and answers (or not)
// the mode queries.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/screen.h"
#include "platform/terminal/terminal.h"

namespace vx::platform {
namespace {

enum class WayOut { close, sigterm, exception, sigsegv };

const char* name_of(WayOut w) {
    switch (w) {
    case WayOut::close: return "close";
    case WayOut::sigterm: return "SIGTERM";
    case WayOut::exception: return "exception";
    case WayOut::sigsegv: return "SIGSEGV";
    }
    return "?";
}

// How the terminal answers DECRQM for 1036 and 1039 (Ps, or -1 for no
// answer) and whether it answers DA1.
struct Answers {
    int meta = -1;
    int alt = -1;
    bool da1 = false;
};

constexpr char started[] = "<started>";

struct Seen {
    std::string start;  // up to the child's marker
    std::string end;    // after it
    int status = 0;
};

std::string mode_answer(int mode, int ps) {
    return "\x1b[?" + std::to_string(mode) + ";" + std::to_string(ps) + "$y";
}

// The child is forked while this process has one thread, and the parent
// reads the terminal itself.
Seen run(const char* type, const Answers& answers, WayOut way) {
    Seen seen;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "openpty";
        return seen;
    }
    const pid_t child = fork();
    if (child == 0) {
        ::close(master);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        unsetenv("ESCDELAY");
        std::string error;
        auto front = TerminalFrontEnd::open_on(slave, slave, type, error);
        if (!front) _exit(3);
        CellScreen screen;
        front->present(screen);
        if (write(slave, started, sizeof started - 1) < 0) _exit(4);
        switch (way) {
        case WayOut::close: break;
        case WayOut::sigterm:
            kill(getpid(), SIGTERM);
            if (!front->wait_key(screen).quit) _exit(5);
            break;
        case WayOut::exception:
            std::thread([] { throw std::runtime_error("a fault in the program"); }).join();
            break;
        case WayOut::sigsegv: raise(SIGSEGV); break;
        }
        front->close(screen);
        _exit(0);
    }
    std::string all;
    bool asked = false, da1_asked = false;
    for (int tries = 0; tries < 1500; ++tries) {  // 30 s at most
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) all.append(buffer, static_cast<std::size_t>(n));
        }
        std::string reply;
        if (!asked && all.find("\x1b[?1039$p") != std::string::npos) {
            asked = true;
            if (answers.meta >= 0) reply += mode_answer(1036, answers.meta);
            if (answers.alt >= 0) reply += mode_answer(1039, answers.alt);
        }
        if (!da1_asked && all.find("\x1b[c") != std::string::npos) {
            da1_asked = true;
            if (answers.da1) reply += "\x1b[?64;1;2;6;22c";
        }
        if (!reply.empty() && write(master, reply.data(), reply.size()) < 0) ADD_FAILURE() << "write";
        if (waitpid(child, &seen.status, WNOHANG) == child) break;
        if (tries == 1499) kill(child, SIGKILL);
    }
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 50) > 0) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        all.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(master);
    ::close(slave);
    const std::size_t at = all.find(started);
    if (at == std::string::npos) {
        ADD_FAILURE() << type << ": the child did not start (status " << seen.status << ")";
        return seen;
    }
    seen.start = all.substr(0, at);
    seen.end = all.substr(at + sizeof started - 1);
    return seen;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Case {
    const char* type;
    Answers answers;
    // What start must and must not send.
    const char* smkx;  // as sent, "" for none
    bool numeric;      // ESC > follows it
    bool queries;      // 1036 and 1039 are asked for
    const char* on;    // the modes set at start
    const char* back;  // and reset on every way out
};

const Case cases[] = {
    // xterm with its defaults: both reset; only the reset ones are set.
    {"xterm-256color", {2, 2, true}, "\x1b[?1h\x1b=", true, true, "\x1b[?1036h\x1b[?1039h", "\x1b[?1036l\x1b[?1039l"},
    {"xterm", {2, 1, true}, "\x1b[?1h\x1b=", true, true, "\x1b[?1036h", "\x1b[?1036l"},
    // Set already, permanently reset, unknown: nothing to change.
    {"xterm-256color", {1, 4, true}, "\x1b[?1h\x1b=", true, true, "", ""},
    {"xterm-256color", {0, 3, true}, "\x1b[?1h\x1b=", true, true, "", ""},
    // No DECRQM, and no answer at all within the escape delay.
    {"xterm-256color", {-1, -1, true}, "\x1b[?1h\x1b=", true, true, "", ""},
    {"xterm-256color", {-1, -1, false}, "\x1b[?1h\x1b=", true, true, "", ""},
    {"putty", {2, 2, true}, "\x1b[?1h\x1b=", true, false, "", ""},
    {"rxvt-unicode-256color", {2, 2, true}, "\x1b=", true, false, "", ""},
    {"tmux-256color", {2, 2, true}, "\x1b[?1h\x1b=", false, false, "", ""},
    {"screen-256color", {2, 2, true}, "\x1b[?1h\x1b=", false, false, "", ""},
    {"st-256color", {2, 2, true}, "\x1b[?1h\x1b=", false, false, "", ""},
    {"stterm-256color", {2, 2, true}, "\x1b[?1h\x1b=", false, false, "", ""},
    {"linux", {2, 2, true}, "", false, false, "", ""},
};

std::string answers_text(const Answers& a) {
    return "1036:" + std::to_string(a.meta) + " 1039:" + std::to_string(a.alt) + (a.da1 ? " DA1" : " no DA1");
}

TEST(TerminalModeSequences, AtStartAndOnEveryWayOut) {
    for (const Case& c : cases) {
        for (const WayOut way : {WayOut::close, WayOut::sigterm, WayOut::exception, WayOut::sigsegv}) {
            const std::string what = std::string(c.type) + ", " + answers_text(c.answers) + ", " + name_of(way);
            const Seen s = run(c.type, c.answers, way);
            switch (way) {
            case WayOut::close:
            case WayOut::sigterm: EXPECT_TRUE(WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0) << what; break;
            case WayOut::exception: EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == SIGABRT) << what; break;
            case WayOut::sigsegv: EXPECT_TRUE(WIFSIGNALED(s.status) && WTERMSIG(s.status) == SIGSEGV) << what; break;
            }
            // Start.
            if (*c.smkx) {
                const std::string numeric = std::string(c.smkx) + "\x1b>";
                EXPECT_TRUE(has(s.start, c.smkx)) << what;
                EXPECT_EQ(has(s.start, numeric), c.numeric) << what;
            }
            EXPECT_EQ(has(s.start, "\x1b[?1036$p") && has(s.start, "\x1b[?1039$p"), c.queries) << what;
            for (const char* mode : {"\x1b[?1036h", "\x1b[?1039h"})
                EXPECT_EQ(has(s.start, mode), has(c.on, mode)) << what << ": " << mode + 1;
            // Whatever the way out: the modes set are reset after the
            // normal screen is back, the others are left alone.
            for (const char* mode : {"\x1b[?1036l", "\x1b[?1039l"})
                EXPECT_EQ(has(s.end, mode), has(c.back, mode)) << what << ": " << mode + 1;
            if (*c.back) {
                const std::size_t normal_screen = s.end.rfind("\x1b[?1049l");
                ASSERT_NE(normal_screen, std::string::npos) << what;
                EXPECT_GT(s.end.find(c.back), normal_screen) << what;
            }
            EXPECT_FALSE(has(s.end, "\x1b[?1036h") || has(s.end, "\x1b[?1039h")) << what;
            // The meta mode is the terminal's: neither rmm nor smm, ever.
            EXPECT_FALSE(has(s.start + s.end, "\x1b[?1034")) << what;
        }
    }
}

}  // namespace
}  // namespace vx::platform
