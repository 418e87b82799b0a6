// The signals the terminal front end watches, and the clock's waits under
// them: a signal sets a flag and wakes a key wait, never shortens a delay.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/terminal/signals.h"

namespace vx::platform::term {
namespace {

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// Every signal whose default action would end the program quietly asks it to
// end instead, at its next key wait.
TEST(SignalWatch, QuitSignalsSetTheFlagAndWake) {
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                        SIGXFSZ, SIGPOLL}) {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        EXPECT_FALSE(watch.quit_requested());
        EXPECT_FALSE(readable(watch.wake_fd()));
        std::raise(s);
        EXPECT_TRUE(watch.quit_requested()) << "signal " << s;
        EXPECT_FALSE(watch.take_resize());
        EXPECT_TRUE(readable(watch.wake_fd()));
        watch.drain();
        EXPECT_FALSE(readable(watch.wake_fd()));
        EXPECT_TRUE(watch.quit_requested());  // the flag stays until the end
    }
}

TEST(SignalWatch, ResizeIsTakenOnceForARunOfChanges) {
    SignalWatch watch;
    std::string error;
    ASSERT_TRUE(watch.install(error)) << error;
    std::raise(SIGWINCH);
    std::raise(SIGWINCH);
    EXPECT_TRUE(readable(watch.wake_fd()));
    EXPECT_TRUE(watch.take_resize());
    EXPECT_FALSE(watch.take_resize());
    EXPECT_FALSE(watch.quit_requested());
}

std::atomic<int> caught{0};
extern "C" void count_signal(int) { ++caught; }

TEST(SignalWatch, PutsThePreviousHandlersBack) {
    struct sigaction own {};
    own.sa_handler = count_signal;
    sigemptyset(&own.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGTERM, &own, &saved), 0);
    {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        std::raise(SIGTERM);
        EXPECT_EQ(caught, 0);
    }
    std::raise(SIGTERM);
    EXPECT_EQ(caught, 1);
    sigaction(SIGTERM, &saved, nullptr);
}

// nohup, or a shell's background job: the program respects it.
TEST(SignalWatch, AnIgnoredSignalStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &saved), 0);
    {
        SignalWatch watch;
        std::string error;
        ASSERT_TRUE(watch.install(error)) << error;
        std::raise(SIGHUP);
        EXPECT_FALSE(watch.quit_requested());
        std::raise(SIGTERM);
        EXPECT_TRUE(watch.quit_requested());
    }
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

TEST(SignalWatch, OnlyOneAtATime) {
    SignalWatch first, second;
    std::string error;
    ASSERT_TRUE(first.install(error)) << error;
    EXPECT_FALSE(second.install(error));
    EXPECT_FALSE(error.empty());
}

// A stop is a flag and a wake as the others are, taken once and never a
// quit; the process stops when the program says (a shell sees SIGTSTP) and
// the next stop after the resume is caught again. One still pending when the
// watch ends stops the process then. In a child, so that the test goes on.
TEST(SignalWatch, AStopIsTakenWhenTheProgramSaysAndCaughtAgainAfterTheResume) {
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken by the program" : "pending when the watch ends");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A group of its own whose parent is in another group of the
            // session, never orphaned: the kernel drops a stop sent to an
            // orphaned group (a test run under setsid or nohup-like runners).
            setpgid(0, 0);
            std::signal(SIGTSTP, SIG_DFL);
            {
                SignalWatch watch;
                std::string error;
                if (!watch.install(error)) _exit(2);
                std::raise(SIGTSTP);
                if (watch.quit_requested() || !readable(watch.wake_fd())) _exit(3);
                if (taken) {
                    if (!watch.take_stop() || watch.take_stop()) _exit(4);
                    watch.stop_process();
                    std::raise(SIGTSTP);
                    if (!watch.take_stop()) _exit(5);
                }
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        const bool stopped = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP;
        EXPECT_TRUE(stopped) << "status " << status;
        kill(child, SIGCONT);
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSTOPPED(status) ? "stopped again after the resume" : "status " + std::to_string(status));
        if (WIFSTOPPED(status)) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
}

// Signals keep coming to the thread while it waits; the wait still lasts at
// least as long as asked (a slow machine only makes it longer).
TEST(SignalWatch, RealDelayIsNotShortenedBySignals) {
    SignalWatch watch;
    std::string error;
    ASSERT_TRUE(watch.install(error)) << error;
    RealClock clock;
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            pthread_kill(waiter, SIGWINCH);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    pollfd first{watch.wake_fd(), POLLIN, 0};
    while (poll(&first, 1, -1) != 1) {  // until they have begun
    }
    for (const unsigned ms : {1u, 10u, 40u}) {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t start_us = clock.now_us();
        clock.delay_ms(ms);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(ms)) << ms << " ms";
        EXPECT_GE(clock.now_us() - start_us, ms * 1000u) << ms << " ms";
    }
    done = true;
    sender.join();
}

// --- Fatal signals ------------------------------------------------------------

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// What a child left on a pseudo-terminal when a fatal signal ended it.
struct Crash {
    bool signalled = false;
    int signal = 0;
    std::string written;  // what reached the terminal
    bool modes_back = false;
};

constexpr char restore_text[] = "\x1b[0m<given back>";

// The child takes the terminal's modes as a program would, arms the restore,
// puts the terminal into raw mode and then meets crash().
Crash crash_in_child(const std::function<void()>& crash, bool give_back_first = false) {
    int master = -1, slave = -1;
    Crash result;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return result;
    }
    termios before{};
    tcgetattr(slave, &before);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        SignalWatch watch;
        std::string error;
        if (!watch.install(error) || !watch.restore_on_fatal(slave, before, restore_text, error)) _exit(101);
        termios raw_modes = before;
        cfmakeraw(&raw_modes);
        if (tcsetattr(slave, TCSANOW, &raw_modes) != 0) _exit(102);
        if (give_back_first) {
            tcsetattr(slave, TCSANOW, &before);
            SignalWatch::terminal_given_back();
        }
        crash();
        _exit(103);  // survived its crash
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.signalled = WIFSIGNALED(status);
    result.signal = result.signalled ? WTERMSIG(status) : -WEXITSTATUS(status);
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) == 1 && (p.revents & POLLIN)) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.written.append(buffer, static_cast<std::size_t>(n));
    }
    termios after{};
    tcgetattr(slave, &after);
    result.modes_back = same_modes(before, after);
    close(master);
    close(slave);
    return result;
}

class FatalSignal : public ::testing::TestWithParam<int> {};

// Sent from outside, as kill does.
TEST_P(FatalSignal, GivesTheTerminalBackAndEndsTheProcessByTheSignal) {
    const int sig = GetParam();
    const Crash c = crash_in_child([sig] { kill(getpid(), sig); });
    EXPECT_TRUE(c.signalled) << "exit status " << -c.signal;
    EXPECT_EQ(c.signal, sig);
    EXPECT_EQ(c.written, restore_text);
    EXPECT_TRUE(c.modes_back);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

volatile bool keep_going = true;

[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    const int below = keep_going ? recurse(depth + 1) : 0;
    return below + frame[0];
}

// Real faults, not sent ones: the handler must run when the stack itself is
// used up, which only a stack of its own allows.
TEST(FatalSignal, AStackOverflowStillGivesTheTerminalBack) {
    const Crash c = crash_in_child([] { std::exit(recurse(0)); });
    EXPECT_TRUE(c.signalled);
    EXPECT_EQ(c.signal, SIGSEGV);
    EXPECT_EQ(c.written, restore_text);
    EXPECT_TRUE(c.modes_back);
}

TEST(FatalSignal, AFaultingStoreAndAnAbortGiveTheTerminalBack) {
    const Crash segv = crash_in_child([] {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile char*>(page) = 1;
    });
    EXPECT_EQ(segv.signal, SIGSEGV);
    EXPECT_EQ(segv.written, restore_text);
    EXPECT_TRUE(segv.modes_back);
    const Crash abrt = crash_in_child([] { std::abort(); });
    EXPECT_EQ(abrt.signal, SIGABRT);
    EXPECT_EQ(abrt.written, restore_text);
    EXPECT_TRUE(abrt.modes_back);
}

// Once the terminal has been given back, a crash only ends the process.
TEST(FatalSignal, AfterTheTerminalIsGivenBackNothingIsWritten) {
    const Crash c = crash_in_child([] { kill(getpid(), SIGSEGV); }, true);
    EXPECT_EQ(c.signal, SIGSEGV);
    EXPECT_EQ(c.written, "");
    EXPECT_TRUE(c.modes_back);
}

TEST(FatalSignal, TheRestoreNeedsTheWatchAndASequenceThatFits) {
    termios modes{};
    std::string error;
    {
        SignalWatch watch;
        EXPECT_FALSE(watch.restore_on_fatal(1, modes, "x", error));
        EXPECT_NE(error.find("installed first"), std::string::npos) << error;
    }
    SignalWatch watch;
    ASSERT_TRUE(watch.install(error)) << error;
    EXPECT_FALSE(watch.restore_on_fatal(1, modes, std::string(4096, 'x'), error));
    EXPECT_NE(error.find("4096 bytes"), std::string::npos) << error;
}

// The watch gives the crash handlers back with the others.
TEST(FatalSignal, PutsThePreviousHandlersBack) {
    struct sigaction before {};
    sigaction(SIGSEGV, nullptr, &before);
    {
        SignalWatch watch;
        std::string error;
        termios modes{};
        ASSERT_TRUE(watch.install(error)) << error;
        ASSERT_TRUE(watch.restore_on_fatal(-1, modes, "", error)) << error;
        struct sigaction during {};
        sigaction(SIGSEGV, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace vx::platform::term
