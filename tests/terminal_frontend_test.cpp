// The terminal front end on a pseudo-terminal: the bytes a terminal sends for
// each key come out as PC key codes, signals and a hang-up end a key wait,
// a terminal too small drops keys, and beeps reach the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "vxprog/conio.h"
#include "platform/machine.h"
#include "tests/null_backend.h"
#include "platform/runner.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminfo.h"

namespace vx::platform {
namespace {

// A pseudo-terminal whose other side a test writes keys into, with a thread
// that keeps reading what the front end draws (a full terminal buffer would
// stall it).
class Pty {
public:
    Pty(int columns, int rows) {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
        reader_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n <= 0) break;
                std::lock_guard lock(mutex_);
                output_.append(buffer, static_cast<std::size_t>(n));
            }
        });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        if (master_ >= 0) ::close(master_);
        ::close(slave_);
    }
    int slave() const { return slave_; }
    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void resize(int columns, int rows) const {
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(columns);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &ws);
        // The pty is not this process's controlling terminal: tell it.
        std::raise(SIGWINCH);
    }
    // Closing the terminal's side: a hang-up for the program.
    void hang_up() {
        stop_ = true;
        reader_.join();
        ::close(master_);
        master_ = -1;
        stop_ = false;
        reader_ = std::thread([] {});
    }
    // Waits until what was typed has reached the program's side.
    void wait_readable() const {
        pollfd p{slave_, POLLIN, 0};
        poll(&p, 1, -1);
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // Waits until the terminal has been sent text (a test that fails here
    // is stopped by the test runner's time limit).
    void wait_for(const std::string& text, std::size_t from = 0) {
        while (output().find(text, from) == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The same, giving up after the time given.
    bool wait_within(const std::string& text, int ms) {
        for (int waited = 0; output().find(text) == std::string::npos; waited += 5) {
            if (waited >= ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override { open_terminal("C.UTF-8"); }
    void TearDown() override {
        front_.reset();
        unsetenv("LC_ALL");
        std::setlocale(LC_CTYPE, "C");
    }
    // The terminal answers the start's question at once, as a local xterm
    // does (its Alt and Meta modes already set).
    void open_terminal(const char* locale) {
        front_.reset();
        setenv("LC_ALL", locale, 1);
        std::string error;
        const std::size_t from = pty_.output().size();
        std::thread terminal([this, from] {
            pty_.wait_for("\x1b[c", from);
            pty_.type("\x1b[?1036;1$y\x1b[?1039;1$y\x1b[?64;1;2c");
        });
        front_ = TerminalFrontEnd::open_on(pty_.slave(), pty_.slave(), "xterm-256color", error);
        terminal.join();
        ASSERT_TRUE(front_) << error;
    }
    std::string next() {
        const Key k = front_->wait_key(screen_);
        if (k.quit) return "quit";
        return k.code ? std::to_string(k.code) : "0," + std::to_string(k.scan);
    }

    Pty pty_{80, 25};
    CellScreen screen_;
    std::unique_ptr<TerminalFrontEnd> front_;
};

TEST_F(TerminalTest, BytesOfPlainKeys) {
    struct Case {
        std::string bytes;
        const char* pc;
    } cases[] = {
        {"\r", "13"}, {"\n", "10"}, {"\t", "9"}, {"\x7f", "8"}, {"\b", "8"},
        // raw mode: the keys that would stop or interrupt a program are keys
        {"\x03", "3"}, {"\x1a", "26"}, {"\x13", "19"}, {"\x11", "17"}, {"\x1c", "28"},
        {"a", "97"}, {"Z", "90"}, {"5", "53"}, {" ", "32"},
        {std::string("\0", 1), "0,3"},
        {"\xc3\xa9", "130"},  // é in UTF-8, code page 437's 0x82
    };
    for (const Case& c : cases) {
        pty_.type(c.bytes);
        EXPECT_EQ(next(), c.pc) << "byte " << int(static_cast<unsigned char>(c.bytes[0]));
    }
}

// The sequences come from the terminal's own description, as a terminal of
// that type sends them.
TEST_F(TerminalTest, SequencesOfFunctionKeys) {
    struct Case {
        const char* capability;
        const char* pc;
    } cases[] = {
        {"kf1", "0,59"}, {"kf2", "0,60"}, {"kf4", "0,62"}, {"kf5", "0,63"}, {"kf6", "0,64"}, {"kf10", "0,68"},
        {"kf11", "0,133"}, {"kf12", "0,134"}, {"kf13", "0,59"},  // xterm's kf13 is Shift+F1: F1 too
        {"kcuu1", "0,72"}, {"kcub1", "0,75"}, {"kcuf1", "0,77"}, {"kcud1", "0,80"},
        {"khome", "0,71"}, {"kend", "0,79"}, {"kpp", "0,73"}, {"knp", "0,81"}, {"kich1", "0,82"},
        {"kdch1", "0,83"}, {"kcbt", "0,15"},
    };
    for (const Case& c : cases) {
        const std::string bytes = term::terminfo_string(c.capability);
        ASSERT_FALSE(bytes.empty()) << c.capability;
        pty_.type(bytes);
        EXPECT_EQ(next(), c.pc) << c.capability;
    }
}

TEST_F(TerminalTest, EscapeAloneAndAltCombinations) {
    pty_.type("\x1b");
    EXPECT_EQ(next(), "27");
    pty_.type("\x1bp");
    EXPECT_EQ(next(), "0,25");
    pty_.type("\x1bP");
    EXPECT_EQ(next(), "0,25");
    pty_.type("\x1bm");
    EXPECT_EQ(next(), "0,50");
    // Alt with Tab and with Space, as the PC gives them.
    pty_.type("\x1b\t");
    EXPECT_EQ(next(), "0,165");
    pty_.type("\x1b ");
    EXPECT_EQ(next(), "32");
}

// ---- The escape delay on a real clock -----------------------------------

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Types the pieces with a pause before each while the front end waits for
// keys, as a slow link delivers them.
class Typist {
public:
    Typist(const Pty& pty, std::vector<std::pair<int, std::string>> pieces)
        : thread_([&pty, pieces = std::move(pieces)] {
              for (const auto& [pause, bytes] : pieces) {
                  pause_ms(pause);
                  pty.type(bytes);
              }
          }) {}
    ~Typist() { thread_.join(); }

private:
    std::thread thread_;
};

TEST_F(TerminalTest, SequenceSplitAcrossReadsWithinTheDelay) {
    {
        Typist t(pty_, {{0, "\x1b[1"}, {30, "4~"}});
        EXPECT_EQ(next(), "0,62");
    }
    Typist t(pty_, {{0, "\x1b"}, {30, "OP"}});
    EXPECT_EQ(next(), "0,59");
}

TEST_F(TerminalTest, F4SplitByLessThanTheDelayStillReads) {
    Typist t(pty_, {{0, "\x1b"}, {50, "O"}, {50, "S"}});
    EXPECT_EQ(next(), "0,62");
}

// The link split F4 after its ESC: the Esc is taken, the rest is never
// typed, and the delay has learnt the link: the same split is F4 next time.
TEST_F(TerminalTest, F4SplitByMoreThanTheDelayIsEscAndTheDelayLearns) {
    {
        Typist t(pty_, {{0, "\x1b"}, {150, "O"}, {0, "S"}, {50, "x"}});
        EXPECT_EQ(next(), "27");
        EXPECT_EQ(next(), "120");
    }
    Typist t(pty_, {{0, "\x1b"}, {150, "O"}, {0, "S"}});
    EXPECT_EQ(next(), "0,62");
}

TEST_F(TerminalTest, EscdelayLengthensTheDelay) {
    setenv("ESCDELAY", "300", 1);
    open_terminal("C.UTF-8");
    unsetenv("ESCDELAY");
    Typist t(pty_, {{0, "\x1b"}, {100, "O"}, {100, "S"}});
    EXPECT_EQ(next(), "0,62");
}

TEST_F(TerminalTest, EscAloneAfterTheDelay) {
    for (const char* escdelay : {static_cast<const char*>(nullptr), "not a number", "0", "250"}) {
        if (escdelay) setenv("ESCDELAY", escdelay, 1);
        open_terminal("C.UTF-8");
        unsetenv("ESCDELAY");
        const int delay = escdelay && escdelay[0] == '0' ? 0 : escdelay && escdelay[0] == '2' ? 250 : 100;
        const auto start = std::chrono::steady_clock::now();
        pty_.type("\x1b");
        EXPECT_EQ(next(), "27");
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(ms, delay) << (escdelay ? escdelay : "unset");
        EXPECT_LT(ms, delay + 400) << (escdelay ? escdelay : "unset");
    }
}

// A key taken from the terminal leaves the next one there: the Escape of
// F4 typed right behind it must not wait in the program (through a long
// exchange, say) and then be taken for Esc.
TEST_F(TerminalTest, TheNextKeyStaysWithTheTerminalUntilWanted) {
    pty_.type("x\x1b");
    EXPECT_EQ(next(), "120");
    pty_.type("OS");
    pause_ms(200);
    EXPECT_EQ(next(), "0,62");
}

TEST_F(TerminalTest, TypedKeysDiscardedWhole) {
    pty_.type("abc\x1b[1");
    pty_.wait_readable();
    pause_ms(10);
    front_->discard_typed_keys();
    pty_.type("1~d");
    EXPECT_EQ(next(), "100");
}

TEST_F(TerminalTest, KeysWithoutPcCodeAreDropped) {
    // ESC [ 22 ~ between F10 and F11, Ctrl+Shift+F1, F13, keypad 5 with
    // NumLock off, a character outside code page 437.
    pty_.type("\x1b[22~\x1b[1;6P\x1b[25~\x1bOE\xe2\x82\xac" "x");
    EXPECT_EQ(next(), "120");
}

TEST_F(TerminalTest, ByteLocaleGivesBytes) {
    open_terminal("C");
    pty_.type("\xe9");
    EXPECT_EQ(next(), "233");
    pty_.type("\x1bq");
    EXPECT_EQ(next(), "0,16");
}

TEST_F(TerminalTest, HangUpEndsTheWait) {
    pty_.type("k");
    EXPECT_EQ(next(), "107");
    pty_.hang_up();
    EXPECT_EQ(next(), "quit");
    EXPECT_EQ(next(), "quit");
}

TEST_F(TerminalTest, QuitSignalBeforeOrDuringAWait) {
    for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        open_terminal("C.UTF-8");
        std::thread sender([s] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(getpid(), s);
        });
        EXPECT_EQ(next(), "quit") << "signal " << s;
        sender.join();
        // A signal that came before the wait ends the next one too.
        EXPECT_EQ(next(), "quit") << "signal " << s;
    }
}

// Keys count again once the screen is back: a key typed before it is drawn
// again was typed at the notice.
TEST_F(TerminalTest, TooSmallDropsKeysUntilLargeEnough) {
    screen_.gotoxy(5, 3);
    screen_.cputs("READY");
    pty_.resize(70, 25);
    pty_.type("a");  // typed while the screen cannot be seen
    pty_.wait_readable();
    std::thread enlarge([this] {
        pty_.wait_for("enlarge");
        pty_.resize(80, 24);
        pty_.wait_for("READY");
        pty_.type("b");
    });
    EXPECT_EQ(next(), "98");
    enlarge.join();
}

// What reached the program at the notice but was not read before the
// terminal grew: dropped, a key still in progress with it, and an Esc among
// it leaves (the front end is not waiting for keys while they are typed).
TEST_F(TerminalTest, KeysUnreadAtTheNoticeAreDroppedAndEscStillLeaves) {
    struct Case {
        std::string typed;
        const char* then;
    } cases[] = {
        {"\x1b", "quit"}, {"a\x1b", "quit"}, {"\x1bO", "98"}, {"\t\x1bOP", "98"}, {"\x1b[", "98"},
    };
    screen_.gotoxy(5, 3);
    screen_.cputs("READY");
    for (const Case& c : cases) {
        open_terminal("C.UTF-8");
        pty_.resize(70, 25);
        front_->present(screen_);
        pty_.type(c.typed);
        pty_.wait_readable();
        const std::size_t drawn = pty_.output().size();
        pty_.resize(80, 25);
        std::thread after_redraw([&] {
            if (std::string(c.then) == "quit") return;
            pty_.wait_for("READY", drawn);
            // The Enter after it ends the wait if a sequence left open took the b.
            pty_.type("b\r");
        });
        EXPECT_EQ(next(), c.then) << c.typed.size() << " bytes typed";
        after_redraw.join();
    }
}

TEST_F(TerminalTest, PresentDrawsCellsAndRingsEveryNewBeep) {
    const auto bells = [this] {
        const std::string out = pty_.output();
        return std::count(out.begin(), out.end(), '\a');
    };
    const auto before = bells();
    screen_.gotoxy(5, 3);
    screen_.cputs("HELLO");
    screen_.putch(7);
    screen_.putch(7);
    front_->present(screen_);
    pty_.wait_for("HELLO");
    front_->present(screen_);  // no new beep: no bell
    screen_.putch(7);
    front_->present(screen_);
    // The bells go out before the cells of the same present.
    screen_.cputs("WORLD");
    front_->present(screen_);
    pty_.wait_for("WORLD");
    EXPECT_EQ(bells() - before, 3);
}

// The front end takes each terminal's own entry: its F1, Shift+Tab and the
// meaning of ESC O P there.
TEST(TerminalTypes, EachEntrysKeys) {
    struct Case {
        const char* type;
        std::string bytes;
        const char* pc;
    } cases[] = {
        {"xterm-256color", "\x1bOP", "0,59"}, {"xterm-256color", "\x1b\t", "0,165"},
        {"xterm-256color", "\x1bOw", "55"},
        {"putty", "\x1b[11~", "0,59"}, {"putty", "\x1bOQ", "47"}, {"putty", "\x1bOs", "51"},
        {"linux", "\x1b[[A", "0,59"}, {"linux", "\x1b\t", "0,15"}, {"linux", "\x1bOS", "45"},
        {"tmux-256color", "\x1bOM", "13"}, {"tmux-256color", "\x1b[1~", "0,71"}, {"tmux-256color", "\x1bOS", "0,62"},
    };
    for (const Case& c : cases) {
        Pty pty(80, 25);
        std::string error;
        auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), c.type, error);
        ASSERT_TRUE(front) << c.type << ": " << error;
        CellScreen screen;
        pty.type(c.bytes + "z");
        const Key k = front->wait_key(screen);
        EXPECT_EQ(k.code ? std::to_string(k.code) : "0," + std::to_string(k.scan), c.pc) << c.type << " " << c.bytes.substr(1);
        EXPECT_EQ(front->wait_key(screen).code, 'z') << c.type;
    }
}

// Keys typed before the program has taken the terminal over come through
// the start's mode questions: an answer among them is taken out, the keys
// stay, in their order.
TEST(TerminalTypes, KeysTypedAheadOfTheModeAnswersAreKept) {
    Pty pty(80, 25);
    // As a terminal already in raw mode (the canonical mode would hold the
    // bytes back until a line ends, and echo them).
    termios modes{};
    tcgetattr(pty.slave(), &modes);
    cfmakeraw(&modes);
    tcsetattr(pty.slave(), TCSANOW, &modes);
    pty.type("a\x1b[?1036;2$y\x1bOP\x1b[?1039;1$yb\x1b[?64c");
    pty.wait_readable();
    std::string error;
    auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "xterm-256color", error);
    ASSERT_TRUE(front) << error;
    CellScreen screen;
    for (const char* want : {"97", "0,59", "98"}) {
        const Key k = front->wait_key(screen);
        EXPECT_EQ(k.code ? std::to_string(k.code) : "0," + std::to_string(k.scan), want);
    }
    pty.wait_for("\x1b[?1036h");
    EXPECT_EQ(pty.output().find("\x1b[?1039h"), std::string::npos);
}

// A link that holds the bytes after each ESC: the start's answers come in
// pieces, far apart. They are read whole (no Esc, nothing typed), and the
// escape delay has learnt the link: a key split the same way is that key.
// Every entry is asked for its device attributes; only xterm's for the Alt
// and Meta modes too.
TEST(TerminalTypes, StartAnswersSplitByTheLinkAreReadWholeAndTeachTheDelay) {
    struct Case {
        const char* type;
        std::vector<const char*> answers;  // each after an ESC held by the link
        const char* key;                   // a key of the entry, after its ESC
        const char* pc;
    } cases[] = {
        {"xterm-256color", {"[?1036;2$y", "[?1039;2$y", "[?64;1;2c"}, "OP", "0,59"},
        {"tmux-256color", {"[?1;2c"}, "OA", "0,72"},
        {"screen", {"[?1;2c"}, "OA", "0,72"},
        {"linux", {"[?6c"}, "[[A", "0,59"},
        {"putty", {"[?6c"}, "[11~", "0,59"},
    };
    for (const Case& c : cases) {
        for (const int split : {150, 400}) {
            SCOPED_TRACE(std::string(c.type) + ", " + std::to_string(split) + " ms after each ESC");
            Pty pty(80, 25);
            termios modes{};
            tcgetattr(pty.slave(), &modes);
            cfmakeraw(&modes);
            tcsetattr(pty.slave(), TCSANOW, &modes);
            bool asked = false;
            std::thread terminal([&pty, &c, split, &asked] {
                asked = pty.wait_within("\x1b[c", 3000);
                if (!asked) return;
                for (const char* rest : c.answers) {
                    pty.type("\x1b");
                    pause_ms(split);
                    pty.type(rest);
                }
            });
            std::string error;
            auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), c.type, error);
            terminal.join();
            ASSERT_TRUE(front) << error;
            EXPECT_TRUE(asked) << "no device attributes asked";
            CellScreen screen;
            Typist t(pty, {{0, "z\x1b"}, {split, c.key}});
            for (const char* want : {"122", c.pc}) {
                const Key k = front->wait_key(screen);
                EXPECT_EQ(k.code ? std::to_string(k.code) : "0," + std::to_string(k.scan), want);
            }
            if (c.answers.size() > 1) {
                // Both modes were read as reset, so both are set.
                pty.wait_for("\x1b[?1039h");
                EXPECT_NE(pty.output().find("\x1b[?1036h"), std::string::npos);
            } else {
                EXPECT_EQ(pty.output().find("$p"), std::string::npos) << "modes asked of a terminal without them";
            }
        }
    }
}

// Esc ends the program while the rest of a split key is still on its way:
// where the link has been seen to split keys, it is read and dropped before
// the terminal is given back, so that none of it reaches the shell. On a
// link that never split one, Esc gives the terminal back at once, and a key
// that comes later is the shell's.
TEST_F(TerminalTest, TheRestOfASplitKeyAfterTheLastEscIsDrainedOnALinkThatSplits) {
    struct Case {
        bool link_split_before;
        int left_for_the_shell;
    } cases[] = {{true, 0}, {false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link_split_before ? "a link that split F4" : "a local terminal");
        TearDown();
        SetUp();
        int tail_after = 160;
        if (c.link_split_before) {
            Typist t(pty_, {{0, "\x1b"}, {150, "OS"}, {50, "x"}});
            EXPECT_EQ(next(), "27");
            EXPECT_EQ(next(), "120");
            tail_after = 350;  // beyond the 300 ms the split taught
        }
        Typist t(pty_, {{0, "\x1b"}, {tail_after, "OP"}});
        EXPECT_EQ(next(), "27");
        front_->close(screen_);
        pause_ms(tail_after);
        // In canonical mode the count would leave out a line not yet ended.
        termios modes{};
        tcgetattr(pty_.slave(), &modes);
        cfmakeraw(&modes);
        tcsetattr(pty_.slave(), TCSANOW, &modes);
        int waiting = -1;
        ASSERT_EQ(ioctl(pty_.slave(), FIONREAD, &waiting), 0);
        EXPECT_EQ(waiting, c.left_for_the_shell) << "bytes left for the shell";
        tcsetattr(pty_.slave(), TCSANOW, &modes);
        tcflush(pty_.slave(), TCIFLUSH);
    }
}

// A terminal that never answers the start's questions holds the start only
// a short while, well below the wait for answers that have begun to come.
TEST(TerminalOpen, ATerminalThatNeverAnswersHoldsTheStartBriefly) {
    for (const char* type : {"xterm-256color", "linux"}) {
        Pty pty(80, 25);
        std::string error;
        const auto from = std::chrono::steady_clock::now();
        auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), type, error);
        const auto took = std::chrono::steady_clock::now() - from;
        ASSERT_TRUE(front) << error;
        EXPECT_LT(took, std::chrono::milliseconds(term::KeyDecoder::longest_delay_ms)) << type;
    }
}

// The answer to the start's question comes late, or stalls after its ESC,
// on a slow link: whenever it comes whole within the bound it is no key,
// nothing of it is typed, and the first screen is drawn.
TEST(TerminalOpen, AnAnswerThatComesLateOrStallsIsNeverTakenAsKeys) {
    struct Case {
        const char* type;
        int first_byte_ms;  // after the question
        int held_ms;        // the rest, after the ESC
    } cases[] = {
        {"xterm-256color", 600, 150},
        {"linux", 1000, 400},
        {"putty", 5, 1600},
        {"linux", 5, 2000},
        {"screen", 5, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + ": ESC at " + std::to_string(c.first_byte_ms) + " ms, the rest " +
                     std::to_string(c.held_ms) + " ms later");
        Pty pty(80, 25);
        termios modes{};
        tcgetattr(pty.slave(), &modes);
        cfmakeraw(&modes);
        tcsetattr(pty.slave(), TCSANOW, &modes);
        const bool asks_modes = std::string(c.type) == "xterm-256color";
        const char* rest = asks_modes ? "[?1036;2$y\x1b[?1039;2$y\x1b[?64;1;2c" : "[?6c";
        bool asked = false;
        std::thread terminal([&] {
            asked = pty.wait_within("\x1b[c", 3000);
            if (!asked) return;
            pause_ms(c.first_byte_ms);
            pty.type("\x1b");
            pause_ms(c.held_ms);
            pty.type(rest);
            pause_ms(50);
            pty.type("z");
        });
        std::string error;
        auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), c.type, error);
        ASSERT_TRUE(front) << error;
        CellScreen screen;
        screen.gotoxy(5, 3);
        screen.cputs("FIRST");
        front->present(screen);
        const Key k = front->wait_key(screen);
        terminal.join();
        EXPECT_TRUE(asked) << "no device attributes asked";
        EXPECT_FALSE(k.quit);
        EXPECT_EQ(k.code, 'z') << "the first key, scan " << int(k.scan);
        EXPECT_TRUE(pty.wait_within("FIRST", 1000)) << "no first screen";
    }
}

// After a start that nobody answered, a lone Esc is still Esc: the wait for
// the answer's rest lasts no longer than the bound.
TEST(TerminalOpen, ALoneEscAfterASilentStartIsStillEsc) {
    Pty pty(80, 25);
    std::string error;
    const auto from = std::chrono::steady_clock::now();
    auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "xterm-256color", error);
    ASSERT_TRUE(front) << error;
    CellScreen screen;
    const auto drawn = std::chrono::steady_clock::now();
    Typist t(pty, {{100, "\x1b"}});
    const Key k = front->wait_key(screen);
    EXPECT_EQ(k.code, 27);
    EXPECT_FALSE(k.quit);
    // Typed 100 ms after the first screen: the Esc key within a second.
    EXPECT_LT(std::chrono::steady_clock::now() - drawn, std::chrono::milliseconds(1100));
    EXPECT_LT(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(term::KeyDecoder::answer_bound_ms));
}

TEST(TerminalOpen, RefusesWhatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string error;
    EXPECT_FALSE(TerminalFrontEnd::open_on(fds[0], fds[1], "xterm-256color", error));
    EXPECT_NE(error.find("must be a terminal"), std::string::npos) << error;
    close(fds[0]);
    close(fds[1]);
}

TEST(TerminalOpen, RefusesAnUnknownOrUnsetTerminalType) {
    Pty pty(80, 25);
    std::string error;
    EXPECT_FALSE(TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "no-such-terminal", error));
    EXPECT_NE(error.find("\"no-such-terminal\""), std::string::npos) << error;
    EXPECT_FALSE(TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "", error));
    EXPECT_NE(error.find("TERM is not set"), std::string::npos) << error;
    EXPECT_FALSE(TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "dumb", error));
    EXPECT_NE(error.find("cannot place the cursor"), std::string::npos) << error;
}

// ---- A run on the real clock ---------------------------------------------

// Stands for an exchange: line changes with waits, then the key wait of its
// outcome message. The end that comes during it (a signal, the terminal
// going away) waits for the key wait.
struct Exchange {
    static inline std::function<void()> in_the_middle;
    static inline int waits_done = 0;
    static inline bool quit_ran = false;
    static int run() {
        vx::on_quit([] {
            quit_ran = true;
            vx::exit_process(0);
        });
        vx::cputs("   Write Start ...");
        for (int k = 0; k < 5; ++k) {
            vx::delay(10);
            ++waits_done;
            if (k == 1) in_the_middle();
        }
        vx::getch();
        return 1;  // not reached: the key wait ends the program
    }
};

TEST(TerminalRun, AnEndDuringAnExchangeWaitsForTheNextKeyWait) {
    struct Case {
        const char* name;
        std::function<void(Pty&)> end;
    } cases[] = {
        {"SIGTERM", [](Pty&) { kill(getpid(), SIGTERM); }},
        {"SIGHUP", [](Pty&) { kill(getpid(), SIGHUP); }},
        {"hang-up", [](Pty& pty) { pty.hang_up(); }},
    };
    for (Case& c : cases) {
        Pty pty(80, 25);
        std::string error;
        auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "xterm-256color", error);
        ASSERT_TRUE(front) << error;
        RealClock clock;
        NullBackend backend;
        Machine machine(*front, backend, clock);
        Exchange::waits_done = 0;
        Exchange::quit_ran = false;
        Exchange::in_the_middle = [&] { c.end(pty); };
        const std::uint64_t start = clock.now_us();
        EXPECT_EQ(run_system(machine, Exchange::run), 0) << c.name;
        EXPECT_EQ(Exchange::waits_done, 5) << c.name;
        EXPECT_GE(clock.now_us() - start, 50'000u) << c.name;
        EXPECT_TRUE(Exchange::quit_ran) << c.name;
        front->close(machine.screen);
    }
}

// ---- The terminal's modes on every way out -------------------------------

tcflag_t local_modes(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return t.c_lflag;
}

TEST(TerminalModes, RestoredByCloseAndByTheDestructor) {
    std::string error;
    CellScreen screen;
    for (const bool closes : {true, false}) {
        Pty pty(80, 25);
        const tcflag_t cooked = local_modes(pty.slave());
        ASSERT_TRUE(cooked & ICANON);
        auto front = TerminalFrontEnd::open_on(pty.slave(), pty.slave(), "xterm-256color", error);
        ASSERT_TRUE(front) << error;
        EXPECT_FALSE(local_modes(pty.slave()) & (ICANON | ECHO | ISIG));  // raw while it runs
        if (closes) front->close(screen);
        front.reset();  // without close: as when an exception unwinds through main
        EXPECT_EQ(local_modes(pty.slave()), cooked) << (closes ? "close" : "destructor");
        // The terminal's meta mode is its own: neither turned off nor on.
        pty.wait_for(term::terminfo_string("rmcup"));
        EXPECT_EQ(pty.output().find("\x1b[?1034"), std::string::npos);
    }
}

// In a forked child: the front end on the terminal's slave side, under
// xterm's entry, the master closed. A child that cannot open it ends with
// status 3.
std::unique_ptr<TerminalFrontEnd> open_in_child(int master, int slave) {
    ::close(master);
    std::string error;
    auto front = TerminalFrontEnd::open_on(slave, slave, "xterm-256color", error);
    if (!front) _exit(3);
    return front;
}

// An exception that nothing catches ends the process without unwinding:
// the terminal still gets its modes back. A process that just vanishes
// (here _exit) cannot do that, which shows what the test looks at.
// The child is forked before this process has a second thread (a fork while
// another thread holds the allocator's lock would leave the child stuck),
// and the parent drains the terminal's output itself while it waits.
TEST(TerminalModes, RestoredWhenAnExceptionEndsTheProcess) {
    for (const bool throws : {true, false}) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        int master = -1, slave = -1;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        const tcflag_t cooked = local_modes(slave);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto front = open_in_child(master, slave);
            // Out of a thread's function nothing can catch it (gtest would
            // catch it in the test body).
            if (throws) std::thread([] { throw std::runtime_error("a fault in the program"); }).join();
            _exit(4);
        }
        int status = 0;
        for (int tries = 0; tries < 1500; ++tries) {  // 30 s at most
            char buffer[4096];
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                const ssize_t drained = read(master, buffer, sizeof buffer);
                (void)drained;
            }
            if (waitpid(child, &status, WNOHANG) == child) break;
            if (tries == 1499) kill(child, SIGKILL);
        }
        if (throws) {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGABRT);
            EXPECT_EQ(local_modes(slave), cooked);
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
            EXPECT_NE(local_modes(slave), cooked);
        }
        ::close(master);
        ::close(slave);
    }
}

// A stop (kill -TSTP) gives the shell a terminal without the modes the
// program set (bracketed paste, Escape before Alt and Meta), and the resume
// sets them again, the keypad numeric after curses' own keypad mode. It is
// taken at a key wait only: in the middle of the program's own work (an
// exchange with the chip, curses allocating) the process goes on until its
// next key wait. Twice, so that the second stop is caught as the first.
// The program runs in a child of its own; it has only the one thread.
TEST(TerminalModes, AStopAtTheKeyWaitGivesTheModesBackAndTheResumeSetsThemAgain) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    termios modes{};
    tcgetattr(slave, &modes);
    cfmakeraw(&modes);
    tcsetattr(slave, TCSANOW, &modes);
    // The terminal's answers, there before the questions: both modes reset.
    const std::string answers = "\x1b[?1036;2$y\x1b[?1039;2$y\x1b[?64;1;2c";
    ASSERT_EQ(write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    int opened[2], busy[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(busy), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);  // never an orphaned group, where a stop is dropped
        const auto front = open_in_child(master, slave);
        // Busy, away from any key wait, until the parent says.
        char byte = 'o';
        if (write(opened[1], &byte, 1) != 1 || read(busy[0], &byte, 1) != 1) _exit(4);
        CellScreen screen;
        while (!front->wait_key(screen).quit) {
        }
        _exit(0);
    }
    ::close(opened[1]);
    ::close(busy[0]);
    std::string output;
    // Reads until the output after from holds text, within ms.
    const auto read_until = [&](const std::string& text, std::size_t from, int ms) {
        for (int waited = 0; waited < ms && output.find(text, from) == std::string::npos; waited += 20) {
            char buffer[4096];
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        }
        return output.find(text, from) != std::string::npos;
    };
    const auto stopped_within = [child](int ms) {
        int status = 0;
        for (int waited = 0; waited <= ms; waited += 20) {
            if (waitpid(child, &status, WUNTRACED | WNOHANG) == child) return WIFSTOPPED(status);
            pause_ms(20);
        }
        return false;
    };
    // Whatever the test's outcome, the child ends with it.
    struct EndsChild {
        pid_t child;
        int fds[4];
        ~EndsChild() {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            for (const int fd : fds) ::close(fd);
        }
    } ends{child, {master, slave, opened[0], busy[1]}};
    char byte = 0;
    pollfd p{opened[0], POLLIN, 0};
    ASSERT_TRUE(poll(&p, 1, 5000) == 1 && read(opened[0], &byte, 1) == 1) << "the program did not start within 5 s";
    EXPECT_TRUE(read_until("\x1b[?2004h", 0, 1000));
    EXPECT_TRUE(read_until("\x1b[?1039h", 0, 1000));
    kill(child, SIGTSTP);
    const bool stopped_while_busy = stopped_within(200);
    if (stopped_while_busy) kill(child, SIGCONT);
    EXPECT_FALSE(stopped_while_busy) << "stopped away from a key wait";
    ASSERT_EQ(write(busy[1], &byte, 1), 1);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("stop " + std::to_string(round));
        const std::size_t before_stop = output.size();
        if (round > 1) kill(child, SIGTSTP);
        ASSERT_TRUE(stopped_within(5000)) << "the program did not stop within 5 s";
        for (const char* back : {"\x1b[?2004l", "\x1b[?1036l", "\x1b[?1039l", "\x1b[?1049l"})
            EXPECT_TRUE(read_until(back, before_stop, 1000)) << "not given back at the stop: " << back + 1;
        read_until("never", before_stop, 100);
        EXPECT_EQ(output.find("h", output.find("\x1b[?1039l", before_stop)), std::string::npos)
            << "a mode set again while stopped";
        const std::size_t before_resume = output.size();
        kill(child, SIGCONT);
        for (const char* again : {"\x1b[?2004h", "\x1b[?1036h", "\x1b[?1039h"})
            EXPECT_TRUE(read_until(again, before_resume, 1000)) << "not set again at the resume: " << again + 1;
        const std::string keypad_application = "\x1b[?1h\x1b=";
        ASSERT_TRUE(read_until(keypad_application, before_resume, 1000)) << "no keypad mode at the resume";
        EXPECT_TRUE(read_until("\x1b>", output.find(keypad_application, before_resume), 1000))
            << "the keypad left in application mode";
    }
}

}  // namespace
}  // namespace vx::platform
