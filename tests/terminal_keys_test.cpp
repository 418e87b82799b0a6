// The key decoder: the bytes that the terminals of the field send, under
// the entries of several terminals, as PC key codes; sequences that are no
// key, cut off, split; the escape delay; dropping what was typed.
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

// Last: its capability macros (lines, columns, ...) would clash with the
// names of the headers above.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace vx::platform::term {
namespace {

std::string show(const Key& k) { return k.code ? std::to_string(k.code) : "0," + std::to_string(k.scan); }

std::string drain(KeyDecoder& d) {
    std::string out;
    while (const auto k = d.next()) out += (out.empty() ? "" : " ") + show(*k);
    return out;
}

// All the bytes at once, then the delay runs out.
std::string decode(KeyDecoder& d, const std::string& bytes) {
    for (const char c : bytes) d.feed(static_cast<std::uint8_t>(c), 0);
    d.expire(10'000);
    return drain(d);
}

// The decoder that the front end builds for a terminal type.
KeyDecoder decoder_for(const char* type, bool utf8 = false) {
    const int fd = open("/dev/null", O_RDWR);
    int status = 0;
    EXPECT_EQ(setupterm(type, fd, &status), OK) << type << ": install ncurses-term";
    KeyDecoder d =
        key_decoder(KeyDecoder::default_delay_ms, utf8, !keeps_application_keypad(type), sco_function_keys(type));
    del_curterm(cur_term);
    close(fd);
    return d;
}

const char* const terminals[] = {"xterm-256color", "putty", "linux", "tmux-256color"};

struct Case {
    Case(std::string b, std::string p, std::map<std::string, std::string> except = {})
        : bytes(std::move(b)), pc(std::move(p)), but(std::move(except)) {}
    std::string bytes;
    std::string pc;                           // on every terminal ...
    std::map<std::string, std::string> but;   // ... except these
};

// Every alternate sequence gives its PC code under every entry, save where
// the entry itself gives the bytes another meaning.
const std::vector<Case> sequences = {
    // F1 to F4 as SS3: the keypad's NumLock / * - where F1 is other bytes
    {"\x1bOP", "0,59", {{"putty", ""}, {"linux", ""}}},
    {"\x1bOQ", "0,60", {{"putty", "47"}, {"linux", "47"}}},
    {"\x1bOR", "0,61", {{"putty", "42"}, {"linux", "42"}}},
    {"\x1bOS", "0,62", {{"putty", "45"}, {"linux", "45"}}},
    // PuTTY's and rxvt's F1 to F4, the Linux console's F1 to F5
    {"\x1b[11~", "0,59"}, {"\x1b[12~", "0,60"}, {"\x1b[13~", "0,61"}, {"\x1b[14~", "0,62"},
    {"\x1b[[A", "0,59"}, {"\x1b[[B", "0,60"}, {"\x1b[[C", "0,61"}, {"\x1b[[D", "0,62"}, {"\x1b[[E", "0,63"},
    // F5 to F12; ESC [ 22 ~ is no key
    {"\x1b[15~", "0,63"}, {"\x1b[17~", "0,64"}, {"\x1b[18~", "0,65"}, {"\x1b[19~", "0,66"},
    {"\x1b[20~", "0,67"}, {"\x1b[21~", "0,68"}, {"\x1b[23~", "0,133"}, {"\x1b[24~", "0,134"}, {"\x1b[22~", ""},
    // Home and End in all their forms
    {"\x1b[1~", "0,71"}, {"\x1b[4~", "0,79"}, {"\x1b[7~", "0,71"}, {"\x1b[8~", "0,79"},
    {"\x1b[H", "0,71"}, {"\x1b[F", "0,79"}, {"\x1bOH", "0,71"}, {"\x1bOF", "0,79"},
    // the cursor keys in normal and application mode
    {"\x1b[A", "0,72"}, {"\x1b[B", "0,80"}, {"\x1b[C", "0,77"}, {"\x1b[D", "0,75"},
    {"\x1bOA", "0,72"}, {"\x1bOB", "0,80"}, {"\x1bOC", "0,77"}, {"\x1bOD", "0,75"},
    {"\x1b[2~", "0,82"}, {"\x1b[3~", "0,83"}, {"\x1b[5~", "0,73"}, {"\x1b[6~", "0,81"},
    {"\x1b[Z", "0,15"},  // Shift+Tab
    // modified function keys: Shift, Ctrl, Alt; Shift+F1 to Shift+F6 are
    // F1 to F6 (for terminals that keep the plain keys)
    {"\x1b[1;2P", "0,59"}, {"\x1b[1;2S", "0,62"}, {"\x1b[15;2~", "0,63"}, {"\x1b[17;2~", "0,64"},
    {"\x1b[18;2~", "0,90"}, {"\x1b[21;2~", "0,93"},
    {"\x1b[1;5P", "0,94"}, {"\x1b[1;5Q", "0,95"}, {"\x1b[21;5~", "0,103"},
    {"\x1b[1;3P", "0,104"}, {"\x1b[1;3R", "0,106"}, {"\x1b[21;3~", "0,113"},
    {"\x1b[23;2~", "0,135"}, {"\x1b[24;2~", "0,136"}, {"\x1b[23;5~", "0,137"}, {"\x1b[24;5~", "0,138"},
    {"\x1b[23;3~", "0,139"}, {"\x1b[24;3~", "0,140"},
    {"\x1bO2P", "0,59", {{"putty", ""}, {"linux", ""}}},  // SS3 with a modifier; a keypad key there
    // modified cursor and editing keys
    {"\x1b[1;5D", "0,115"}, {"\x1b[1;5C", "0,116"}, {"\x1b[1;5A", "0,141"}, {"\x1b[1;5B", "0,145"},
    {"\x1b[1;5H", "0,119"}, {"\x1b[1;5F", "0,117"}, {"\x1b[5;5~", "0,132"}, {"\x1b[6;5~", "0,118"},
    {"\x1b[2;5~", "0,146"}, {"\x1b[3;5~", "0,147"},
    {"\x1b[1;3A", "0,152"}, {"\x1b[1;3B", "0,160"}, {"\x1b[1;3D", "0,155"}, {"\x1b[1;3C", "0,157"},
    {"\x1b[1;3H", "0,151"}, {"\x1b[1;3F", "0,159"}, {"\x1b[5;3~", "0,153"}, {"\x1b[6;3~", "0,161"},
    {"\x1b[2;3~", "0,162"}, {"\x1b[3;3~", "0,163"},
    {"\x1b[1;2A", "0,72"}, {"\x1b[3;2~", "0,83"}, {"\x1b[1;2H", "0,71"}, {"\x1b[6;2~", "0,81"},  // Shift alone
    {"\x1b[1;1A", "0,72"}, {"\x1b[1A", "0,72"},
    // rxvt's endings: $ Shift, ^ Ctrl, @ Ctrl+Shift
    {"\x1b[2$", "0,82"}, {"\x1b[11$", "0,59"}, {"\x1b[3^", "0,147"}, {"\x1b[11^", "0,94"}, {"\x1b[23$", "0,135"}, {"\x1b[2@", ""},
    // other combinations have no code
    {"\x1b[1;6A", ""}, {"\x1b[1;4P", ""}, {"\x1b[3;7~", ""}, {"\x1b[1;8H", ""}, {"\x1b[1;9A", ""},
    {"\x1b[1;6P", ""},
    // Esc before a sequence: Alt with that key
    {"\x1b\x1b[A", "0,152"}, {"\x1b\x1b[11~", "0,104"}, {"\x1b\x1b[[A", "0,104"}, {"\x1b\x1b[3~", "0,163"},
    {"\x1b\x1bOP", "0,104", {{"putty", ""}, {"linux", ""}}},
    {"\x1b\x1b[1;5A", ""}, {"\x1b\x1b[22~", ""}, {"\x1b\x1b[Z", ""},
    {"\x1b\x1b", "0,1"}, {"\x1b\x1b\x1b", "0,1 27"}, {"\x1b\x1bp", "0,1 112"},
    // Alt with the control keys
    {"\x1b\x7f", "0,14"}, {"\x1b\b", "0,14"}, {"\x1b\r", "0,28"},
    {"\x1b\t", "0,165", {{"linux", "0,15"}}},  // the console's entry names ESC Tab: Shift+Tab
    {"\x1b\x01", "0,30"}, {"\x1b\x10", "0,25"}, {"\x1b\x1a", "0,44"}, {"\x1b\n", "0,36"},
    {std::string("\x1b\0", 2), ""}, {"\x1b\x1c", ""}, {"\x1b\x1d", ""}, {"\x1b\x1e", ""}, {"\x1b\x1f", ""},
    {"\x1b[", "0,26"}, {"\x1bO", "0,24"},  // nothing after them within the delay
    // the keypad with NumLock on, whatever the entry names these bytes
    {"\x1bOp", "48"}, {"\x1bOq", "49"}, {"\x1bOr", "50"}, {"\x1bOs", "51"}, {"\x1bOt", "52"},
    {"\x1bOu", "53"}, {"\x1bOv", "54"}, {"\x1bOw", "55"}, {"\x1bOx", "56"}, {"\x1bOy", "57"},
    {"\x1bOj", "42"}, {"\x1bOk", "43"}, {"\x1bOl", "44"}, {"\x1bOm", "45"}, {"\x1bOn", "46"}, {"\x1bOo", "47"},
    {"\x1bOM", "13"},
    // The keypad's = where it stays in application mode; elsewhere the
    // keypad is numeric and these bytes are F9 of PuTTY's VT100+ keys.
    {"\x1bOX", "0,67", {{"tmux-256color", "61"}}},
    {"\x1bO5p", ""}, {"\x1b\x1bOq", ""}, {"\x1b\x1bOM", ""},  // modified keypad keys are none of ours
    // plain keys stay as they were
    {"\r", "13"}, {"\n", "10"}, {"\t", "9"}, {"\x7f", "8"}, {"\b", "8"}, {"\x1bp", "0,25"}, {"\x1bP", "0,25"},
    {"\x1b", "27"},
};

TEST(KeyDecoderTerminals, EveryAlternateUnderEveryEntry) {
    for (const char* type : terminals) {
        KeyDecoder d = decoder_for(type);
        for (const Case& c : sequences) {
            const auto other = c.but.find(type);
            const std::string& want = other != c.but.end() ? other->second : c.pc;
            std::string printable;
            for (const char b : c.bytes)
                printable += b == 0x1b ? std::string("ESC ") : std::string(1, b) + " ";
            EXPECT_EQ(decode(d, c.bytes), want) << type << ": " << printable;
        }
    }
}

// The sequences of each entry's own description give the keys that entry
// says they are.
TEST(KeyDecoderTerminals, TheEntrysOwnSequences) {
    struct Capability {
        const char* name;
        const char* pc;
    } capabilities[] = {
        {"kf1", "0,59"}, {"kf2", "0,60"}, {"kf3", "0,61"}, {"kf4", "0,62"}, {"kf5", "0,63"}, {"kf6", "0,64"},
        {"kf10", "0,68"}, {"kf11", "0,133"}, {"kf12", "0,134"}, {"kcuu1", "0,72"}, {"kcud1", "0,80"},
        {"kcub1", "0,75"}, {"kcuf1", "0,77"}, {"khome", "0,71"}, {"kend", "0,79"}, {"kpp", "0,73"},
        {"knp", "0,81"}, {"kich1", "0,82"}, {"kdch1", "0,83"}, {"kcbt", "0,15"}, {"kent", "13"},
    };
    for (const char* type : {"xterm-256color", "putty", "linux", "tmux-256color", "screen-256color", "vt220",
                             "rxvt", "cygwin"}) {
        const int fd = open("/dev/null", O_RDWR);
        int status = 0;
        ASSERT_EQ(setupterm(type, fd, &status), OK) << type;
        KeyDecoder d = key_decoder(100, false, !keeps_application_keypad(type), sco_function_keys(type));
        for (const Capability& c : capabilities) {
            const std::string bytes = terminfo_string(c.name);
            if (bytes.empty()) continue;
            EXPECT_EQ(decode(d, bytes), c.pc) << type << " " << c.name;
        }
        del_curterm(cur_term);
        close(fd);
    }
}

// The VT220 entry names ESC [ 1 ~ and ESC [ 4 ~ Find and Select, keys the
// PC does not have: there they are no Home and End.
TEST(KeyDecoderTerminals, Vt220FindAndSelect) {
    KeyDecoder d = decoder_for("vt220");
    EXPECT_EQ(decode(d, "\x1b[1~\x1b[4~\x1b\x1b[1~"), "");
    EXPECT_EQ(decode(d, "\x1b[H\x1b[F\x1b[7~\x1b[8~"), "0,71 0,79 0,71 0,79");
}

// vt100 names the keypad's ESC O t ... ESC O x kf5 to kf10: they stay the
// keypad's 4 ... 8, so that keypad 4 does not step an address.
TEST(KeyDecoderTerminals, Vt100KeypadIsNoFunctionKey) {
    KeyDecoder d = decoder_for("vt100");
    EXPECT_EQ(decode(d, "\x1bOt\x1bOu\x1bOv\x1bOl\x1bOw\x1bOx"), "52 53 54 44 55 56");
    EXPECT_EQ(decode(d, "\x1bOP\x1bOS"), "0,59 0,62");
}

TEST(KeyDecoderTerminals, AltWithEveryPrintableKey) {
    for (const char* type : terminals) {
        KeyDecoder d = decoder_for(type);
        for (int c = 0x20; c <= 0x7E; ++c) {
            const auto want = alt_key_of_byte(static_cast<std::uint8_t>(c));
            ASSERT_TRUE(want) << c;
            EXPECT_EQ(decode(d, std::string("\x1b") + static_cast<char>(c)), show(*want))
                << type << ": Alt+" << static_cast<char>(c);
        }
    }
}

// ---- What is dropped ---------------------------------------------------

TEST(KeyDecoderTerminals, SequencesThatAreNoKeyAreDroppedWhole) {
    const char* const unknown[] = {
        "\x1b[99~", "\x1b[202~", "\x1b[?1;2c", "\x1b[1;2;3A", "\x1b[ q", "\x1b[>0;95;0c", "\x1b[2A",
        "\x1b[?1036;2$y", "\x1b[?1039;0$y",  // a terminal's answer of its modes, come late
        "\x1b[1:2A", "\x1b[;5A", "\x1b[16~", "\x1b[25~", "\x1b[z", "\x1b[[Z", "\x1b[2;0~",
        "\x1bOz", "\x1bO5z", "\x1bOE", "\x1bO1;2;3A", "\x1bO2;5A",
    };
    for (const char* type : terminals) {
        KeyDecoder d = decoder_for(type);
        for (const char* bytes : unknown)
            EXPECT_EQ(decode(d, std::string(bytes) + "x"), "120") << type << ": " << bytes + 1;
        // A runaway parameter string is one sequence, however long.
        EXPECT_EQ(decode(d, "\x1b[" + std::string(60, '1') + "~x"), "120") << type;
    }
}

// PuTTY's SCO function keys (ESC [ M ... ESC [ X), F1 to F12, only under
// PuTTY's own entries; elsewhere ESC [ M starts a mouse report and the
// rest are no key. PuTTY's VT100+ keys (ESC O P ... ESC O [) under every
// entry, save that ESC O P to ESC O S are the keypad's top row where the
// entry's F1 is other bytes. ESC [ Z stays Shift+Tab.
TEST(KeyDecoderTerminals, PuttySCOAndVT100PlusFunctionKeys) {
    const std::string f[12] = {"0,59", "0,60", "0,61", "0,62", "0,63", "0,64",
                               "0,65", "0,66", "0,67", "0,68", "0,133", "0,134"};
    for (const char* type : terminals) {
        KeyDecoder d = decoder_for(type);
        const std::string t = type;
        for (int k = 0; k < 12; ++k) {
            const std::string sco = std::string("\x1b[") + static_cast<char>('M' + k);
            std::string want = t == "putty" ? f[k] : "";
            // Elsewhere ESC [ M takes the three bytes of a mouse report.
            const std::string after = t != "putty" && k == 0 ? " !!x" : "x";
            EXPECT_EQ(decode(d, sco + after), want.empty() ? "120" : want + " 120") << type << " SCO F" << k + 1;
            const std::string vt = std::string("\x1bO") + static_cast<char>('P' + k);
            want = f[k];
            // NumLock is no key; / * - are the characters 47 42 45.
            const char* const top_row[4] = {"", "47", "42", "45"};
            if ((t == "putty" || t == "linux") && k < 4) want = top_row[k];
            if (t == "tmux-256color" && k == 8) want = "61";
            EXPECT_EQ(decode(d, vt + "x"), want.empty() ? "120" : want + " 120") << type << " VT100+ F" << k + 1;
        }
        EXPECT_EQ(decode(d, "\x1b[Z"), "0,15") << type;
    }
}

// A legacy mouse report (ESC [ M, then button, column and row as one byte
// each), as an xterm left reporting the mouse by a program that crashed
// sends it, is no key at all: not SCO's F1 (the pager's write), nor its
// three bytes typed. st under TERM=xterm-256color sends Delete as ESC [ P
// and Ctrl+Delete as ESC [ M: not SCO's F4 (a read) and F1. Under PuTTY's
// entries and scoansi they are SCO's F1 and F4.
TEST(KeyDecoderTerminals, SCOKeysOnlyWhereTheTypeSaysSo) {
    struct Case {
        const char* bytes;
        const char* pc;
    };
    const Case not_sco[] = {
        {"\x1b[M !!x", "120"},           // a press at the top left
        {"\x1b[M#\xff\xffx", "120"},     // a release far right, bytes above ASCII
        {"\x1b[M\x1b[Ax", "120"},        // the report's bytes are any bytes, even ESC [
        {"\x1b[M !!\x1b[M# !x", "120"},  // press and release
        {"\x1b[Px", "120"},              // st's Delete
        {"\x1b[Mx", ""},                 // Ctrl+Delete in st: x is taken as a report byte
        {"\x1b[N\x1b[O\x1b[Qx", "120"},
    };
    for (const char* type : {"xterm", "xterm-256color", "st-256color", "rxvt", "linux", "screen", "tmux-256color",
                             "vte"}) {
        ASSERT_FALSE(sco_function_keys(type)) << type;
        KeyDecoder d = decoder_for(type);
        for (const Case& c : not_sco) EXPECT_EQ(decode(d, c.bytes), c.pc) << type << ": " << c.bytes + 1;
        // Cut short by the delay, a report ends there: the next key is a key.
        d.feed(0x1b, 0);
        d.feed('[', 0);
        d.feed('M', 0);
        d.feed(' ', 0);
        d.expire(1'000);
        EXPECT_EQ(decode(d, "x"), "120") << type;
    }
    for (const char* type : {"putty", "putty-256color", "scoansi"}) {
        ASSERT_TRUE(sco_function_keys(type)) << type;
        KeyDecoder d = decoder_for(type);
        EXPECT_EQ(decode(d, "\x1b[Mx"), "0,59 120") << type;
        EXPECT_EQ(decode(d, "\x1b[Px"), "0,62 120") << type;
    }
}

TEST(KeyDecoderTerminals, CutOffSequencesAreDroppedUpToTheBreakingByte) {
    struct Case {
        const char* bytes;
        const char* pc;
    } cases[] = {
        {"\x1b[1;\ta", "9 97"},          // a control byte
        {"\x1b[12\x1b[A", "0,72"},       // an Escape starts the next key
        {"\x1bO\r", "13"},
        {"\x1b[2\x7f", "8"},             // DEL is outside every sequence
        {"\x1b[2 3~", "51 126"},         // a parameter after an intermediate
        {"\x1b[1$5", "0,71 53"},         // rxvt's $ ends the sequence
        {"\x1bO;\x1bOq", "49"},
        {"\x1b[[\x1b[B", "0,80"},
    };
    for (const char* type : terminals) {
        KeyDecoder d = decoder_for(type);
        for (const Case& c : cases) EXPECT_EQ(decode(d, c.bytes), c.pc) << type << ": " << c.bytes + 1;
    }
}

TEST(KeyDecoder, Utf8CharactersAndAltWithThem) {
    KeyDecoder::Options o;
    o.utf8 = true;
    KeyDecoder d(o);
    EXPECT_EQ(decode(d, "\xc3\xa9"), "130");
    EXPECT_EQ(decode(d, "\xe2\x95\x90"), "205");
    EXPECT_EQ(decode(d, "\xe2\x82\xac" "x"), "120");    // not in the code page
    EXPECT_EQ(decode(d, "\x1b\xc3\xa9" "x"), "120");    // Alt+é: no PC code, all its bytes dropped
    EXPECT_EQ(decode(d, "\xc3x"), "120");               // a character cut short
    EXPECT_EQ(decode(d, "\xa9\xff" "x"), "120");        // bytes that begin no character
    KeyDecoder bytes;
    EXPECT_EQ(decode(bytes, "\xe9\xc3"), "233 195");
}

// A sequence from the entry wins over what its bytes would be by
// themselves; the keypad's bytes stay the keypad.
TEST(KeyDecoder, EntrySequencesTakePrecedence) {
    KeyDecoder d;
    EXPECT_EQ(decode(d, "\x1b" "A"), "0,30");
    d.add_sequence("\x1b" "A", Named::up);  // a VT52's cursor key
    d.add_sequence("\x1bOq", Named::f1);
    d.add_sequence("\x1b[[Z", Named::f12);
    d.add_sequence("\x1bxy", Named::home);  // not a CSI or SS3: waited for as listed
    EXPECT_EQ(decode(d, "\x1b" "A"), "0,72");
    EXPECT_EQ(decode(d, "\x1b\x1b" "A"), "0,152");
    EXPECT_EQ(decode(d, "\x1bOq"), "49");
    EXPECT_EQ(decode(d, "\x1b[[Z"), "0,134");
    EXPECT_EQ(decode(d, "\x1bxy"), "0,71");
    EXPECT_EQ(decode(d, "\x1bx"), "0,45");
    EXPECT_EQ(decode(d, "\x1bxz"), "122");
}

// Whatever came before, once the delay has run out the next key decodes as
// itself: no garbage leaves the decoder stuck or shifted.
TEST(KeyDecoder, RecoversAfterAnyBytes) {
    std::uint32_t seed = 12345;
    const auto random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const bool utf8 : {false, true}) {
        KeyDecoder::Options o;
        o.utf8 = utf8;
        KeyDecoder d(o);
        d.add_sequence("\x1bxy", Named::home);
        std::int64_t now = 0;
        for (int run = 0; run < 2000; ++run) {
            const int n = static_cast<int>(random() % 12);
            for (int k = 0; k < n; ++k) {
                // Mostly the bytes that sequences are made of.
                const std::uint32_t r = random();
                const std::uint8_t byte = r % 3 == 0 ? std::uint8_t{0x1b}
                                          : r % 3 == 1 ? static_cast<std::uint8_t>("[O;0123~$^@ABPqM\xc3\xa9\t"[r % 21])
                                                       : static_cast<std::uint8_t>(r >> 8);
                now += static_cast<std::int64_t>(random() % 150);
                d.feed(byte, now);
                if (random() % 4 == 0) d.expire(now + static_cast<std::int64_t>(random() % 150));
            }
            if (random() % 8 == 0) d.discard();
            now += 1000;
            d.expire(now);
            drain(d);
            d.feed('\x1b', now);
            d.feed('[', now);
            d.feed('B', now);
            d.feed('x', now + 1);
            ASSERT_EQ(drain(d), "0,80 120") << "run " << run << (utf8 ? " (UTF-8)" : "");
        }
    }
}

// ---- The escape delay ----------------------------------------------------

void feed_at(KeyDecoder& d, const std::string& bytes, std::int64_t at) {
    for (const char c : bytes) d.feed(static_cast<std::uint8_t>(c), at);
}

TEST(KeyDecoderDelay, EscapeAloneWhenTheDelayRunsOut) {
    KeyDecoder d;
    feed_at(d, "\x1b", 1000);
    ASSERT_TRUE(d.deadline());
    EXPECT_EQ(*d.deadline(), 1100);
    d.expire(1099);
    EXPECT_EQ(drain(d), "");
    d.expire(1100);
    EXPECT_EQ(drain(d), "27");
    EXPECT_FALSE(d.deadline());
}

TEST(KeyDecoderDelay, EachByteWithinTheDelayOfTheOneBefore) {
    struct Case {
        int delay;
        std::vector<std::pair<std::string, int>> bytes;  // bytes and their time
        const char* pc;
    } cases[] = {
        {100, {{"\x1b", 0}, {"O", 100}, {"S", 200}}, "0,62"},       // F4 slowly, but each byte in time
        {100, {{"\x1b", 0}, {"O", 50}, {"S", 100}}, "0,62"},
        // split: Esc, and the rest of F4 is dropped
        {100, {{"\x1b", 0}, {"O", 150}, {"S", 160}}, "27"},
        {300, {{"\x1b", 0}, {"O", 150}, {"S", 300}}, "0,62"},
        {100, {{"\x1b[", 0}, {"1", 150}}, "0,26 49"},               // ESC [ alone is Alt+[
        {100, {{"\x1bO", 0}, {"q", 150}}, "0,24 113"},
        {100, {{"\x1b[1", 0}, {"1~", 150}}, "49 126"},              // cut off by the delay
        {100, {{"\x1b[1", 0}, {"1~", 90}}, "0,59"},                 // split across two reads in time
        {100, {{"\x1b", 0}, {"\x1b", 50}, {"[A", 120}}, "0,152"},
        {100, {{"\x1b", 0}, {"p", 101}}, "27 112"},
        {0, {{"\x1bOP", 0}}, "0,59"},                               // no delay: one read is one key
        {0, {{"\x1b", 0}, {"OP", 1}}, "27"},
    };
    for (const Case& c : cases) {
        KeyDecoder::Options o;
        o.delay_ms = c.delay;
        KeyDecoder d(o);
        std::string shown;
        for (const auto& [bytes, at] : c.bytes) {
            if (d.deadline() && *d.deadline() < at) d.expire(*d.deadline());  // as the front end's wait
            feed_at(d, bytes, at);
            shown += bytes + "@" + std::to_string(at) + " ";
        }
        d.expire(1'000'000);
        EXPECT_EQ(drain(d), c.pc) << "delay " << c.delay << ": " << shown;
    }
}

// Without a wait between them (a busy program reads late), a byte that came
// too late still breaks the sequence: the Esc is taken, the rest dropped.
TEST(KeyDecoderDelay, LateByteBreaksTheSequenceWithoutAnExpire) {
    KeyDecoder d;
    feed_at(d, "\x1b", 0);
    feed_at(d, "OS", 500);
    EXPECT_EQ(drain(d), "27");
    EXPECT_EQ(d.delay_ms(), 1000);
}

// ---- The delay that learns the link ---------------------------------------

// A key split after its ESC by more than the delay: the Esc is taken, the
// rest is dropped whole and the delay grows to twice the split, within the
// floor and the longest; the same split then gives the key.
TEST(KeyDecoderLink, TheRestOfASplitKeyTeachesTheDelay) {
    struct Case {
        int floor;
        const char* rest;
        int split;
        const char* first;  // the keys of the first split key
        int learnt;
        const char* again;  // the same key split the same way afterwards
    } cases[] = {
        {100, "OP", 150, "27", 300, "0,59"},
        {100, "[A", 400, "27", 800, "0,72"},
        {100, "[11~", 400, "27", 800, "0,59"},
        {100, "[[A", 400, "27", 800, "0,59"},        // the Linux console's F1
        {100, "[?64;1c", 150, "27", 300, ""},       // a terminal's late answer: no key either way
        {100, "OP", 1000, "27", 1500, "0,59"},      // the longest
        {100, "OP", 1400, "27", 1500, "0,59"},
        {100, "OP", 1600, "27 79 80", 100, "27 79 80"},  // beyond the longest: typed
        {2000, "OP", 2500, "27 79 80", 2000, "27 79 80"},  // an ESCDELAY above the longest stays
        {20, "OP", 30, "27", 60, "0,59"},
        // The bytes after an Esc that make no key were typed.
        {100, "[1", 150, "27 91 49", 100, "27 91 49"},
        {100, "O", 150, "27 79", 100, "27 79"},
        {100, "p", 150, "27 112", 100, "27 112"},
        {100, "[", 150, "27 91", 100, "27 91"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rest) + " after " + std::to_string(c.split) + " ms, floor " +
                     std::to_string(c.floor));
        KeyDecoder::Options o;
        o.delay_ms = c.floor;
        KeyDecoder d(o);
        std::int64_t t = 10'000;
        for (int pass = 0; pass < 2; ++pass) {
            feed_at(d, "\x1b", t);
            if (d.deadline() && *d.deadline() < t + c.split) d.expire(*d.deadline());
            feed_at(d, c.rest, t + c.split);
            d.expire(t + c.split + 5000);
            EXPECT_EQ(drain(d), pass == 0 ? c.first : c.again) << "pass " << pass;
            if (pass == 0) {
                EXPECT_EQ(d.delay_ms(), c.learnt);
            }
            t += 100'000;
        }
    }
}

// The gaps inside keys that arrive whole teach the delay too; a local
// terminal's keys leave it as it was.
TEST(KeyDecoderLink, GapsInsideWholeKeys) {
    KeyDecoder d;
    for (int k = 0; k < 50; ++k) feed_at(d, "\x1b[A\x1bOP\x1b[11~", 1000 + k);
    EXPECT_EQ(d.delay_ms(), KeyDecoder::default_delay_ms);
    drain(d);
    feed_at(d, "\x1b", 2000);
    feed_at(d, "[B", 2090);
    EXPECT_EQ(drain(d), "0,80");
    EXPECT_EQ(d.delay_ms(), 180);
    // Alt with a letter is no sequence of the link's: it teaches nothing.
    feed_at(d, "\x1b", 3000);
    feed_at(d, "x", 3170);
    EXPECT_EQ(d.delay_ms(), 180);
    d.learn_gap(5);
    EXPECT_EQ(d.delay_ms(), 180) << "the delay never shrinks";
    d.learn_gap(10'000);
    EXPECT_EQ(d.delay_ms(), KeyDecoder::longest_delay_ms);
}

// ---- Bracketed paste ----------------------------------------------------------

std::string pasted_text(const KeyDecoder& d) {
    char text[KeyDecoder::paste_room];
    const int n = d.pasted(text, sizeof text);
    return n < 0 ? "(too long)" : std::string(text, static_cast<std::size_t>(n));
}

TEST(KeyDecoderPaste, OneKeyWithItsText) {
    struct Case {
        std::vector<std::pair<std::string, int>> bytes;
        const char* keys;
        std::string text;
    } cases[] = {
        {{{"\x1b[200~1234\x1b[201~", 0}}, "0,255", "1234"},
        {{{"a\x1b[200~439,9875\r\x1b[201~b", 0}}, "97 0,255 98", "439,9875\r"},
        // the end split anywhere, the text arriving slowly: still one paste
        {{{"\x1b[200~12", 0}, {"3\x1b[20", 900}, {"1~", 1800}}, "0,255", "123"},
        {{{"\x1b[2", 0}, {"00~7\x1b", 50}, {"[201~", 60}}, "0,255", "7"},
        // escape sequences inside are text, up to the end
        {{{"\x1b[200~a\x1b[Ab\x1b[2x\x1b[201\x1b[201~", 0}}, "0,255", "a\x1b[Ab\x1b[2x\x1b[201"},
        {{{"\x1b[200~\x1b[201~", 0}}, "0,255", ""},
        // an end that never comes: the paste ends when the terminal stops
        {{{"\x1b[200~56", 0}}, "0,255", "56"},
        // an end without a beginning is no key
        {{{"\x1b[201~x", 0}}, "120", ""},
    };
    for (const Case& c : cases) {
        KeyDecoder d;
        std::string shown;
        for (const auto& [bytes, at] : c.bytes) {
            if (d.deadline() && *d.deadline() < at) d.expire(*d.deadline());
            feed_at(d, bytes, at);
            shown += bytes + "@" + std::to_string(at) + " ";
        }
        d.expire(1'000'000);
        EXPECT_EQ(drain(d), c.keys) << shown;
        EXPECT_EQ(pasted_text(d), c.text) << shown;
    }
}

TEST(KeyDecoderPaste, TooLongIsRefusedWholeAndTheNextKeyComesThrough) {
    KeyDecoder d;
    feed_at(d, "\x1b[200~" + std::string(KeyDecoder::paste_room, '1') + "\x1b[201~", 0);
    EXPECT_EQ(drain(d), "0,255");
    EXPECT_EQ(pasted_text(d), std::string(KeyDecoder::paste_room, '1'));
    feed_at(d, "\x1b[200~" + std::string(KeyDecoder::paste_room + 1, '2') + "\x1b[201~\x1b[A", 10);
    EXPECT_EQ(drain(d), "0,255 0,72");
    EXPECT_EQ(pasted_text(d), "(too long)");
}

TEST(KeyDecoderPaste, CharactersAsTheCodePageHasThem) {
    KeyDecoder::Options o;
    o.utf8 = true;
    KeyDecoder d(o);
    feed_at(d, "\x1b[200~\xc3\xa9" "a" "\xe2\x82\xac\x1b[201~", 0);  // é a €
    EXPECT_EQ(drain(d), "0,255");
    EXPECT_EQ(pasted_text(d), "\x82" "a\x7f");
}

TEST(KeyDecoderDelay, EscdelayValues) {
    struct Case {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, 100}, {"", 100}, {"300", 300}, {"0", 0}, {"25", 25}, {"1000", 1000},
        // not whole milliseconds of 0 or more: the default stays
        {"-5", 100}, {"abc", 100}, {"12ms", 100}, {" 300", 100}, {"300 ", 100}, {"1.5", 100},
        {"99999999999", 100},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyDecoder::delay_from(c.value), c.ms) << (c.value ? c.value : "unset");
}

// ---- Dropping what was typed ---------------------------------------------

TEST(KeyDecoder, DiscardDropsWholeKeys) {
    KeyDecoder d;
    feed_at(d, "ab\x1b[1", 0);
    d.discard();
    EXPECT_FALSE(d.has_key());
    // The rest of the key in progress arrives: that key goes too, the next
    // one comes through whole.
    feed_at(d, "1~c\x1b[A", 10);
    d.expire(1000);
    EXPECT_EQ(drain(d), "99 0,72");
    // An Esc in progress is a key like any other.
    feed_at(d, "\x1b", 2000);
    d.discard();
    d.expire(3000);
    EXPECT_EQ(drain(d), "");
    feed_at(d, "\xc3", 4000);  // on a byte terminal a key of its own
    d.discard();
    feed_at(d, "z", 4001);
    EXPECT_EQ(drain(d), "122");
}

TEST(KeyDecoder, DiscardInTheMiddleOfAUtf8Character) {
    KeyDecoder::Options o;
    o.utf8 = true;
    KeyDecoder d(o);
    feed_at(d, "\xc3", 0);
    d.discard();
    feed_at(d, "\xa9" "z", 1);
    EXPECT_EQ(drain(d), "122");
}

}  // namespace
}  // namespace vx::platform::term
