#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <optional>

#include "platform/terminal/alt_modes.h"
#include "platform/terminal/colours.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/final_screen.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"

namespace vx::platform {
namespace {

// The screen's 25th row is blank in every screen of the program, so 24 rows
// are enough to work in.
constexpr int min_columns = CellScreen::columns;
constexpr int min_rows = 24;
// How long the start waits for the first byte of the terminal's answers:
// a local terminal answers within milliseconds, a link across a continent
// or a loaded mobile hop within a few hundred. An answer later than this,
// up to the decoder's answer bound, is no key either: the decoder holds an
// ESC until then for the rest of the report and drops it whole.
constexpr std::int64_t no_answer_ms = 500;

// An exception that nothing catches ends the process without unwinding, so
// no destructor would give the terminal back: the terminate handler does.
std::atomic<bool> curses_active{false};
std::terminate_handler previous_terminate = nullptr;
// The bytes that give the terminal its own Alt and Meta modes back, and where.
std::string alt_modes_back;
int alt_modes_fd = -1;

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR) return;
    }
}

[[noreturn]] void restore_then_terminate() {
    if (curses_active.exchange(false)) {
        endwin();
        write_all(alt_modes_fd, alt_modes_back);
    }
    term::SignalWatch::terminal_given_back();
    if (previous_terminate) previous_terminate();
    std::abort();
}

bool same(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

// What the terminal sends within timeout_ms: the count read, 0 when nothing
// came in time, -1 when the terminal is gone.
ssize_t read_within(int fd, char* buffer, std::size_t size, std::int64_t timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout_ms)) <= 0) return 0;
    const ssize_t n = read(fd, buffer, size);
    return n > 0 ? n : -1;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct TerminalFrontEnd::Impl {
    struct Glyph {
        bool wide;   // value is a Unicode character, else a curses chtype
        wchar_t wc;
        chtype ch;
    };

    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    bool own_files = false;
    int in_fd = -1;
    int out_fd = -1;
    SCREEN* screen = nullptr;
    term::SignalWatch signals;
    term::Palette palette = term::Palette::none;
    bool unicode = false;
    Glyph glyphs[256] = {};

    Cell shown[CellScreen::rows][CellScreen::columns] = {};
    bool shown_valid = false;
    std::uint64_t beeps_seen = 0;
    bool too_small = false;
    bool notice_shown = false;
    bool esc_while_small = false;
    int cursor_visibility = -1;
    bool input_gone = false;
    // Keys are decoded from the bytes the terminal sends, not by curses:
    // curses knows only the sequences of the terminal's entry, and gives
    // up on a sequence after its own delay.
    term::KeyDecoder keys;
    bool closed = false;
    bool ended = false;  // endwin done
    bool numeric_keypad = false;
    // The last key given was a lone Esc: on the way out the rest of a key
    // that the link split after it must not reach the shell.
    bool esc_given = false;
    std::string modes_back;  // gives the terminal its Alt and Meta modes and bracketed paste back
    std::string modes_on;  // sets them again after a stop
    // Since the start a lone Esc may be the head of a key the link split:
    // the link was seen to be slow, or ESCDELAY asks to wait.
    bool esc_may_be_split = false;
    // The start's question was answered whole before the first screen.
    bool answered = true;

    ~Impl();
    bool start(const char* type, std::string& error);
    void set_up_colours();
    void set_up_glyphs();
    void show_cursor(int visibility);
    void take_size();
    void draw(const CellScreen& screen);
    void draw_notice();
    void put_cell(int y, int x, const Cell& cell);
    void read_input(bool all);
    void wait_for_input(int timeout_ms);
    void leave_final_screen(const CellScreen& screen);
    void give_back();
    void end();
    void stop(const CellScreen& screen);
    void ask_terminal();
    void bracketed_paste();
    void drain_after_esc();
    void numeric_keypad_again();
    void refresh();
    std::string restore_sequence() const;
};

// Gives the terminal back: its modes, its normal screen and the Alt and
// Meta modes as the terminal had them.
void TerminalFrontEnd::Impl::give_back() {
    endwin();
    std::fflush(out);
    write_all(out_fd, modes_back);
}

void TerminalFrontEnd::Impl::end() {
    term::SignalWatch::terminal_given_back();
    give_back();
    ended = true;
    curses_active = false;
    alt_modes_back.clear();
}

// A stop (kill -TSTP: in raw mode Ctrl+Z is a key) is taken at a key wait,
// as the end is, so that no exchange with the chip is cut, and curses is
// never entered from a signal handler (it allocates). The shell gets the
// terminal as at the end; on the resume the modes are set again and the
// screen drawn whole, at the size the terminal has then.
void TerminalFrontEnd::Impl::stop(const CellScreen& cells) {
    give_back();
    signals.stop_process();
    write_all(out_fd, modes_on);
    take_size();
    draw(cells);
}

TerminalFrontEnd::Impl::~Impl() {
    if (screen) {
        if (!ended) end();
        curses_active = false;
        std::set_terminate(previous_terminate);
        delscreen(screen);
    }
    if (own_files) {
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
}

bool TerminalFrontEnd::Impl::start(const char* type, std::string& error) {
    if (!isatty(in_fd) || !isatty(out_fd)) {
        error = "standard input and output must be a terminal: vxprog shows a full screen and reads "
                "single keys (run it in a terminal window of at least 80 x 24, without pipes or redirections)";
        return false;
    }
    // Only the character set follows the locale: numbers on the screen are
    // printed the PC way whatever the language.
    std::setlocale(LC_CTYPE, "");
    unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    if (auto problem = term::check_terminal_type(type, out_fd)) {
        error = *problem;
        return false;
    }
    if (!signals.install(error)) return false;
    termios modes_before{};
    if (tcgetattr(out_fd, &modes_before) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }

    // The size comes from the terminal, not from LINES/COLUMNS, nor from the
    // entry (many, linux and putty among them, state none); a terminal that
    // reports none (a serial line) is taken as 80 x 24.
    use_env(FALSE);
    use_tioctl(TRUE);
    screen = newterm(type, out, in);
    if (!screen) {
        error = "cannot take over the terminal (TERM=" + std::string(type) + ")";
        return false;
    }
    set_term(screen);
    previous_terminate = std::set_terminate(restore_then_terminate);
    curses_active = true;

    // Raw: Ctrl+C, Ctrl+Z, Ctrl+S and Ctrl+Q are keys. No CR/LF translation:
    // Enter is 13 and Ctrl+J is 10, as on the PC.
    raw();
    noecho();
    nonl();
    // Curses sends smkx (keypad and cursor keys in application mode) and
    // takes it back on every way out; the keys themselves are read below
    // it, byte by byte. The keypad goes back to numeric mode at once: in
    // application mode PuTTY and the Linux console send NumLock / * - as
    // ESC O P to ESC O S, which are F1 to F4 under most entries. Not where
    // numeric mode has other traps (keeps_application_keypad).
    keypad(stdscr, TRUE);
    numeric_keypad = !term::keeps_application_keypad(type) && term::smkx_switches_keypad();
    numeric_keypad_again();
    intrflush(stdscr, FALSE);
    // The screen must be complete before every key wait, even with keys
    // already typed ahead.
    typeahead(-1);
    keys = term::key_decoder(term::KeyDecoder::delay_from(std::getenv("ESCDELAY")), unicode, numeric_keypad,
                             term::sco_function_keys(type));
    ask_terminal();
    // A terminal that has not answered yet may still: its report's rest is
    // not the shell's either.
    esc_may_be_split =
        std::getenv("ESCDELAY") || keys.delay_ms() > term::KeyDecoder::default_delay_ms || !answered;
    bracketed_paste();
    set_up_colours();
    set_up_glyphs();
    take_size();
    return signals.restore_on_fatal(out_fd, modes_before, restore_sequence(), error);
}

// Curses has sent smkx (it does so at keypad()): DECKPNM after it, straight
// to the terminal, as curses writes its own at once.
void TerminalFrontEnd::Impl::numeric_keypad_again() {
    if (!numeric_keypad) return;
    std::fflush(out);
    write_all(out_fd, "\033>");
}

void TerminalFrontEnd::Impl::refresh() {
    const bool resumes = isendwin();
    wrefresh(stdscr);
    if (!resumes) return;
    // Curses sent rmkx at the endwin, and sends smkx again only from its own
    // key reads, which the program does not use.
    keypad(stdscr, TRUE);
    numeric_keypad_again();
}

// A paste comes marked where the entry says how to ask for it, so that it
// goes into one field and is not typed across the next ones.
void TerminalFrontEnd::Impl::bracketed_paste() {
    const std::string on = term::terminfo_string("BE");
    const std::string off = term::terminfo_string("BD");
    if (on.empty() || off.empty()) return;
    std::fflush(out);
    write_all(out_fd, on);
    modes_on += on;
    modes_back += off;
    alt_modes_back = modes_back;
    alt_modes_fd = out_fd;
}

// After a lone Esc that ends the program: whatever comes until the delay
// has run out since the last byte is dropped, so that the rest of a key
// split by the link is not typed into the shell.
void TerminalFrontEnd::Impl::drain_after_esc() {
    const std::int64_t give_up = now_ms() + 2 * term::KeyDecoder::longest_delay_ms;
    std::int64_t quiet_from = now_ms();
    for (;;) {
        const std::int64_t now = now_ms();
        const std::int64_t left = std::min(quiet_from + keys.delay_ms(), give_up) - now;
        if (left <= 0) return;
        char buffer[256];
        const ssize_t n = read_within(in_fd, buffer, sizeof buffer, left);
        if (n < 0) return;
        if (n > 0) quiet_from = now_ms();
    }
}

// Every terminal is asked for its device attributes at start: the round
// trip to the first byte of the answer and the longest gap inside it teach
// the escape delay how the link holds bytes, before the first key.
//
// A terminal in meta mode (xterm's default) sends Alt+P as the byte 0xF0,
// which cannot be told from a typed character of the upper half, and out
// of it (rmm) sends the bare key unless it is told to send Escape first.
// So on the entries that have xterm's meta mode (others would show the
// bytes) the program asks for the Alt and Meta modes too, ahead of the
// attributes, and asks for Escape before Alt and Meta keys where they are
// reset; the meta mode is left alone.
//
// The answers are read whole however the link splits them. Once a byte has
// come they are waited for until the longest delay has passed without one,
// and an answer begun is waited for up to the answer bound, then dropped: it
// is never taken as keys. A terminal that sends nothing at all costs
// no_answer_ms once; its answer may still come, and the decoder awaits it
// up to the bound (a lone Esc typed in that time waits answer_split_ms).
void TerminalFrontEnd::Impl::ask_terminal() {
    const bool asks_modes = term::terminfo_string("smm") == "\033[?1034h";
    std::fflush(out);
    write_all(out_fd, asks_modes ? term::alt_modes_query() : term::attributes_query());
    std::string got;
    const std::int64_t asked = now_ms();
    const std::int64_t give_up = asked + term::KeyDecoder::answer_bound_ms;
    std::int64_t last = asked, round_trip = -1, longest_gap = 0;
    for (;;) {
        std::string scan = got;
        const term::AltModes so_far = term::take_alt_mode_answers(scan);
        if (so_far.complete) break;
        const std::int64_t until = round_trip < 0      ? asked + no_answer_ms
                                   : so_far.partial > 0 ? give_up
                                                        : std::min(last + term::KeyDecoder::longest_delay_ms, give_up);
        const std::int64_t left = until - now_ms();
        if (left <= 0) break;
        char buffer[256];
        const ssize_t n = read_within(in_fd, buffer, sizeof buffer, left);
        if (n < 0) break;
        if (n == 0) continue;
        const std::int64_t now = now_ms();
        if (round_trip < 0)
            round_trip = now - asked;
        else
            longest_gap = std::max(longest_gap, now - last);
        last = now;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    keys.learn_gap(std::max(longest_gap, round_trip / 2));
    const term::AltModes modes = term::take_alt_mode_answers(got);
    got.resize(got.size() - modes.partial);
    if (!modes.complete) {
        keys.await_answer(give_up);
        answered = false;
    }
    // What came besides the answers was typed ahead.
    for (const char c : got) keys.feed(static_cast<std::uint8_t>(c), now_ms());
    if (!asks_modes) return;
    modes_on += term::alt_modes_on(modes);
    write_all(out_fd, modes_on);
    modes_back = term::alt_modes_back(modes);
    alt_modes_back = modes_back;
    alt_modes_fd = out_fd;
}

// What a crash writes to give the terminal back as endwin would: normal
// attributes, the cursor shown, the keypad's application mode and the
// alternate screen left, the Alt and Meta modes back.
std::string TerminalFrontEnd::Impl::restore_sequence() const {
    std::string bytes;
    for (const char* capability : {"sgr0", "cnorm", "rmkx", "rmcup"})
        bytes += term::capability_bytes(term::terminfo_string(capability));
    return bytes + modes_back;
}

void TerminalFrontEnd::Impl::set_up_colours() {
    if (!has_colors() || start_color() != OK) return;
    palette = term::choose_palette(true, COLORS, COLOR_PAIRS);
    if (palette == term::Palette::none) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int pair = 1; pair < term::pairs_used(palette); ++pair) {
        const term::PairColours c = term::pair_colours(pair, palette);
        init_pair(static_cast<short>(pair), static_cast<short>(c.foreground), static_cast<short>(c.background));
    }
}

// Each cell is one column on the terminal: a glyph that the locale cannot
// show in one column falls back to the line-drawing set or to ASCII.
void TerminalFrontEnd::Impl::set_up_glyphs() {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        const char32_t u = term::cp437_glyph(c);
        Glyph& g = glyphs[code];
        if (u < 0x7F) {
            g = {false, 0, static_cast<chtype>(u)};
            continue;
        }
        const auto wc = static_cast<wchar_t>(u);
        char buffer[MB_LEN_MAX];
        std::mbstate_t state{};
        if (wcwidth(wc) == 1 && std::wcrtomb(buffer, wc, &state) != static_cast<std::size_t>(-1)) {
            g = {true, wc, 0};
        } else if (const char acs = term::cp437_acs(c)) {
            g = {false, 0, NCURSES_ACS(acs)};
        } else {
            g = {false, 0, static_cast<chtype>(term::cp437_ascii(c))};
        }
    }
}

void TerminalFrontEnd::Impl::show_cursor(int visibility) {
    if (visibility == cursor_visibility) return;
    cursor_visibility = visibility;
    curs_set(visibility);
}

void TerminalFrontEnd::Impl::take_size() {
    // Bytes already in the terminal's queue when the size changes were typed
    // while the notice stood there, even those not read yet: they are dropped
    // with the others, and an Esc among them still leaves. A key still in
    // progress ends here too (a lone Esc waits for the escape delay), so that
    // none of it reaches the screen drawn again.
    if (too_small && !input_gone) {
        read_input(true);
        if (const std::optional<std::int64_t> due = keys.deadline()) keys.expire(*due);
        while (const std::optional<Key> key = keys.next())
            if (key->code == 27) esc_while_small = true;
    }
    winsize ws{};
    if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) resize_term(ws.ws_row, ws.ws_col);
    too_small = LINES < min_rows || COLS < min_columns;
    shown_valid = false;
    notice_shown = false;
    werase(stdscr);
    clearok(curscr, TRUE);
}

void TerminalFrontEnd::Impl::put_cell(int y, int x, const Cell& cell) {
    const term::Style s = term::style_of(cell.attr, palette);
    attr_t a = A_NORMAL;
    if (s.bold) a |= A_BOLD;
    if (s.blink) a |= A_BLINK;
    if (s.reverse) a |= A_REVERSE;
    const Glyph& g = glyphs[cell.ch];
    if (g.wide) {
        const wchar_t text[2] = {g.wc, 0};
        cchar_t cc;
        setcchar(&cc, text, a, static_cast<short>(s.pair), nullptr);
        mvwadd_wch(stdscr, y, x, &cc);
    } else {
        mvwaddch(stdscr, y, x, g.ch | a | COLOR_PAIR(s.pair));
    }
}

void TerminalFrontEnd::Impl::draw_notice() {
    if (notice_shown) return;
    werase(stdscr);
    char size[64];
    std::snprintf(size, sizeof size, "to at least %d x %d (now %d x %d).", min_columns, min_rows, COLS, LINES);
    const char* lines[3] = {"Please enlarge the terminal", size, "Esc leaves the program."};
    for (int k = 0; k < 3 && k < LINES; ++k) mvwaddnstr(stdscr, k, 0, lines[k], COLS);
    show_cursor(0);
    refresh();
    notice_shown = true;
}

void TerminalFrontEnd::Impl::draw(const CellScreen& cells) {
    if (too_small) {
        draw_notice();
        return;
    }
    const int rows = std::min(LINES, CellScreen::rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < CellScreen::columns; ++x) {
            const Cell& c = cells.at(x + 1, y + 1);
            if (shown_valid && same(c, shown[y][x])) continue;
            put_cell(y, x, c);
            shown[y][x] = c;
        }
    shown_valid = true;
    const int cy = cells.cursor_y() - 1;
    if (cy < rows) {
        wmove(stdscr, cy, cells.cursor_x() - 1);
        show_cursor(1);
    } else {
        show_cursor(0);
    }
    refresh();
}

// The terminal's bytes into the decoder, one at a time, up to the end of
// the next key (or all of them): the bytes of a later key stay with the
// terminal until they are wanted, so that a key typed during an exchange is
// timed by when it is read, whole, and not by when its first byte was.
void TerminalFrontEnd::Impl::read_input(bool all) {
    for (;;) {
        int available = 0;
        if (ioctl(in_fd, FIONREAD, &available) != 0 || available <= 0) return;
        std::uint8_t byte = 0;
        const ssize_t n = read(in_fd, &byte, 1);
        if (n < 0 && errno != EINTR && errno != EAGAIN) input_gone = true;
        if (n <= 0) return;
        keys.feed(byte, now_ms());
        if (!all && keys.has_key()) return;
    }
}

// Sleeps until the terminal has input, a signal has come or the timeout
// (-1: none) has run out. A terminal that hangs up reads as end of input (or
// fails); either way it is gone, and the program must end rather than wait
// on it again.
void TerminalFrontEnd::Impl::wait_for_input(int timeout_ms) {
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {signals.wake_fd(), POLLIN, 0}};
    const int n = poll(fds, 2, timeout_ms);
    if (n < 0) {
        if (errno != EINTR) input_gone = true;
        return;
    }
    if (fds[1].revents) signals.drain();
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
        input_gone = true;
    } else if (fds[0].revents & (POLLIN | POLLHUP)) {
        int available = 0;
        if (ioctl(in_fd, FIONREAD, &available) != 0 || available == 0) input_gone = true;
    }
}

void TerminalFrontEnd::Impl::leave_final_screen(const CellScreen& cells) {
    const std::string reset = term::terminfo_string("sgr0");
    const std::string bold = term::terminfo_string("bold");
    const std::string blink = term::terminfo_string("blink");
    const auto style = [&](std::uint8_t attribute) {
        // The normal attribute is the terminal's own colours, as the shell
        // prompt below will be.
        std::string s = reset;
        if (attribute == 0x07) return s;
        const term::Style st = term::style_of(attribute, palette);
        if (palette != term::Palette::none) {
            const term::PairColours c = term::pair_colours(st.pair, palette);
            s += term::terminfo_with("setaf", c.foreground);
            s += term::terminfo_with("setab", c.background);
        } else if (st.reverse) {
            s += term::terminfo_string("rev");
        }
        if (st.bold) s += bold;
        if (st.blink) s += blink;
        return s;
    };
    term::write_capability(out, term::terminfo_string("clear"));
    const std::string rows = term::final_rows(cells, COLS, unicode, style, reset);
    std::fwrite(rows.data(), 1, rows.size(), out);
    std::fflush(out);
}

TerminalFrontEnd::TerminalFrontEnd(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TerminalFrontEnd::~TerminalFrontEnd() = default;

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->in = stdin;
    impl->out = stdout;
    impl->in_fd = STDIN_FILENO;
    impl->out_fd = STDOUT_FILENO;
    if (!impl->start(std::getenv("TERM"), error)) return nullptr;
    return std::unique_ptr<TerminalFrontEnd>(new TerminalFrontEnd(std::move(impl)));
}

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open_on(int in_fd, int out_fd, const char* type,
                                                            std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->own_files = true;
    impl->in_fd = dup(in_fd);
    impl->out_fd = dup(out_fd);
    impl->in = impl->in_fd >= 0 ? fdopen(impl->in_fd, "r") : nullptr;
    impl->out = impl->out_fd >= 0 ? fdopen(impl->out_fd, "w") : nullptr;
    if (!impl->in || !impl->out) {
        error = std::string("cannot open the terminal's descriptors: ") + std::strerror(errno);
        return nullptr;
    }
    if (!impl->start(type, error)) return nullptr;
    return std::unique_ptr<TerminalFrontEnd>(new TerminalFrontEnd(std::move(impl)));
}

bool TerminalFrontEnd::stale() { return !impl_->closed && impl_->signals.resize_pending(); }

void TerminalFrontEnd::present(const CellScreen& screen) {
    Impl& t = *impl_;
    if (t.closed) return;
    if (t.signals.take_resize()) t.take_size();
    for (; t.beeps_seen < screen.beeps(); ++t.beeps_seen) beep();
    t.draw(screen);
}

Key TerminalFrontEnd::wait_key(const CellScreen& screen) {
    Impl& t = *impl_;
    for (;;) {
        if (t.closed || t.input_gone || t.signals.quit_requested()) return Key{0, 0, true};
        if (t.signals.take_stop()) t.stop(screen);
        if (t.signals.take_resize()) {
            t.take_size();
            t.draw(screen);
        }
        if (t.esc_while_small) return Key{0, 0, true};
        if (const std::optional<Key> key = t.keys.next()) {
            t.esc_given = key->code == 27;
            // Keys typed while the terminal is too small to show the screen
            // are dropped: the operator cannot see what they would do. Esc
            // is the way out, as the notice says: the program ends as from
            // a key wait of the full screen, with nothing written.
            if (t.too_small) {
                if (key->code == 27) return Key{0, 0, true};
                continue;
            }
            return *key;
        }
        t.read_input(false);
        if (t.keys.has_key()) continue;
        const std::optional<std::int64_t> due = t.keys.deadline();
        if (!due) {
            t.wait_for_input(-1);
            continue;
        }
        const std::int64_t left = *due - now_ms();
        if (left > 0) {
            t.wait_for_input(static_cast<int>(left));
            continue;
        }
        t.keys.expire(now_ms());
    }
}

void TerminalFrontEnd::discard_typed_keys() {
    Impl& t = *impl_;
    if (t.closed || t.input_gone) return;
    t.read_input(true);
    t.keys.discard();
}

int TerminalFrontEnd::pasted(char* text, std::size_t size) { return impl_->keys.pasted(text, size); }

void TerminalFrontEnd::close(const CellScreen& screen) {
    Impl& t = *impl_;
    if (t.closed) return;
    t.closed = true;
    t.esc_may_be_split = t.esc_may_be_split || t.keys.delay_ms() > term::KeyDecoder::default_delay_ms;
    if (t.esc_given && t.esc_may_be_split && !t.input_gone && !t.signals.quit_requested()) t.drain_after_esc();
    t.end();
    if (!t.input_gone) t.leave_final_screen(screen);
}

}  // namespace vx::platform
