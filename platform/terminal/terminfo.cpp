#define NCURSES_WIDECHAR 1
#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <string_view>

namespace vx::platform::term {
namespace {

bool present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

std::FILE* capability_out = nullptr;
int put_one(int c) { return std::fputc(c, capability_out); }
std::string* capability_text = nullptr;
int keep_one(int c) {
    capability_text->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

std::optional<std::string> check_terminal_type(const char* type, int fd) {
    if (type == nullptr || *type == '\0')
        return std::string("TERM is not set; set it to the type of this terminal (for example xterm-256color)");
    int status = 0;
    if (setupterm(type, fd, &status) != OK) {
        if (status == 0)
            return "the terminal type \"" + std::string(type) +
                   "\" (TERM) is not in the terminfo database; set TERM to a known type or install its "
                   "entry (package ncurses-term)";
        return std::string("the terminfo database cannot be found; install the package ncurses-base");
    }
    std::optional<std::string> problem;
    if (!present(tigetstr("cup")))
        problem = "the terminal type \"" + std::string(type) +
                  "\" (TERM) cannot place the cursor; vxprog needs a full-screen terminal";
    del_curterm(cur_term);
    return problem;
}

std::string terminfo_string(const char* capability) {
    const char* s = tigetstr(capability);
    return present(s) ? std::string(s) : std::string();
}

std::string terminfo_with(const char* capability, int parameter) {
    const char* s = tigetstr(capability);
    if (!present(s)) return {};
    const char* done = tiparm(s, parameter);
    return done ? std::string(done) : std::string();
}

bool keeps_application_keypad(const char* type) {
    const std::string_view t = type ? type : "";
    // stterm and stterm-256color are Debian's names of st's entries.
    return t.starts_with("tmux") || t.starts_with("screen") || t == "st" || t.starts_with("st-") ||
           t.starts_with("stterm");
}

bool smkx_switches_keypad() { return terminfo_string("smkx").find("\033=") != std::string::npos; }

bool sco_function_keys(const char* type) {
    const std::string_view t = type ? type : "";
    return t.starts_with("putty") || t.starts_with("scoansi");
}

KeyDecoder key_decoder(int delay_ms, bool utf8, bool keypad_numeric, bool sco) {
    // The keys with PC codes by their plain capability. The modified ones
    // (kf13 and up, kLFT, ...) are left to the bytes: kf13 is Shift+F1 in
    // some entries and a key the PC does not have in others.
    struct Capability {
        const char* name;
        Named key;
    };
    static constexpr Capability capabilities[] = {
        {"kf1", Named::f1}, {"kf2", Named::f2}, {"kf3", Named::f3}, {"kf4", Named::f4},
        {"kf5", Named::f5}, {"kf6", Named::f6}, {"kf7", Named::f7}, {"kf8", Named::f8},
        {"kf9", Named::f9}, {"kf10", Named::f10}, {"kf11", Named::f11}, {"kf12", Named::f12},
        {"kcuu1", Named::up}, {"kcud1", Named::down}, {"kcub1", Named::left}, {"kcuf1", Named::right},
        {"khome", Named::home}, {"kend", Named::end}, {"kpp", Named::page_up}, {"knp", Named::page_down},
        {"kich1", Named::insert}, {"kdch1", Named::del}, {"kcbt", Named::shift_tab}, {"kent", Named::keypad_enter},
        // The VT220's Find and Select, where PC keyboards have Home and
        // End: the entry gives those bytes another meaning.
        {"kfnd", Named::no_pc_key}, {"kslt", Named::no_pc_key},
    };
    KeyDecoder::Options options;
    options.delay_ms = delay_ms;
    options.utf8 = utf8;
    const std::string f1 = terminfo_string("kf1");
    options.keypad_top_row = !f1.empty() && f1 != "\033OP";
    options.keypad_numeric = keypad_numeric;
    options.sco_function_keys = sco;
    KeyDecoder decoder(options);
    for (const Capability& c : capabilities) decoder.add_sequence(terminfo_string(c.name), c.key);
    return decoder;
}

void write_capability(std::FILE* out, const std::string& text) {
    if (text.empty()) return;
    capability_out = out;
    tputs(text.c_str(), 1, put_one);
    capability_out = nullptr;
}

std::string capability_bytes(const std::string& text) {
    std::string bytes;
    if (text.empty()) return bytes;
    capability_text = &bytes;
    tputs(text.c_str(), 1, keep_one);
    capability_text = nullptr;
    return bytes;
}

}  // namespace vx::platform::term
