// The terminal front end's tables: code page 437 glyphs, PC colours on curses,
// terminal keys as PC key codes, and the screen left behind at the end.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <set>
#include <string>

#include "platform/terminal/colours.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/final_screen.h"
#include "platform/terminal/keys.h"

namespace vx::platform::term {
namespace {

// ---- Code page 437 ------------------------------------------------------

TEST(Cp437, GlyphsOfTheScreenAndOfControlCodes) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    } cases[] = {
        // the box and rules of the main screen
        {0xDA, U'┌'}, {0xC4, U'─'}, {0xBF, U'┐'}, {0xB3, U'│'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xCD, U'═'},
        // codes below 32 are pictures, not controls
        {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1B, U'←'}, {0x1F, U'▼'},
        // ASCII, DEL and the upper half
        {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x82, U'é'}, {0x9C, U'£'},
        {0xB0, U'░'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xE3, U'π'}, {0xF8, U'°'}, {0xFE, U'■'},
        // the two blanks
        {0x00, U' '}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) EXPECT_EQ(cp437_glyph(c.code), c.glyph) << "code " << int(c.code);
}

TEST(Cp437, EveryCodeHasItsOwnGlyphOneColumnWide) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    std::set<char32_t> seen;
    for (int code = 1; code < 255; ++code) {
        const char32_t g = cp437_glyph(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(g).second || g == U' ') << "code " << code << " repeats a glyph";
        EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1) << "code " << code;
    }
    std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, TypedCharactersBackToCodes) {
    EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U'Ç'), 0x80);
    EXPECT_EQ(cp437_from_unicode(U'ß'), 0xE1);
    EXPECT_EQ(cp437_from_unicode(U'═'), 0xCD);
    EXPECT_EQ(cp437_from_unicode(U'\u00A0'), 0xFF);
    // Every upper-half glyph leads back to its code.
    for (int code = 0x80; code <= 0xFF; ++code)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<std::uint8_t>(code))), code);
    // Not in the code page, or not looked up: ASCII and the control pictures.
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    EXPECT_EQ(cp437_from_unicode(U'☺'), -1);
    EXPECT_EQ(cp437_from_unicode(U'a'), -1);
}

TEST(Cp437, LineDrawingSetByShape) {
    struct Case {
        std::uint8_t code;
        char acs;
        char ascii;
    } cases[] = {
        {0xC4, 'q', '-'}, {0xCD, 'q', '-'},  // single and double horizontal
        {0xB3, 'x', '|'}, {0xBA, 'x', '|'},
        {0xDA, 'l', '+'}, {0xC9, 'l', '+'}, {0xD5, 'l', '+'},  // upper left, mixed too
        {0xBF, 'k', '+'}, {0xC0, 'm', '+'}, {0xD9, 'j', '+'}, {0xBC, 'j', '+'},
        {0xC3, 't', '+'}, {0xB4, 'u', '+'}, {0xC2, 'w', '+'}, {0xC1, 'v', '+'}, {0xC5, 'n', '+'},
        {0xCE, 'n', '+'}, {0xD8, 'n', '+'},
        {0xB1, 'a', '#'}, {0xDB, '0', '#'}, {0xF8, 'f', '?'}, {0xF1, 'g', '?'},
        {0x41, 0, 'A'}, {0x82, 0, '?'}, {0x01, 0, '?'}, {0x00, 0, ' '}, {0xFF, 0, ' '},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_acs(c.code), c.acs) << "code " << int(c.code);
        EXPECT_EQ(cp437_ascii(c.code), c.ascii) << "code " << int(c.code);
    }
}

TEST(Cp437, Utf8) {
    EXPECT_EQ(utf8(U'A'), "A");
    EXPECT_EQ(utf8(U'é'), "\xC3\xA9");
    EXPECT_EQ(utf8(U'═'), "\xE2\x95\x90");
    EXPECT_EQ(utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

// ---- Colours ------------------------------------------------------------

TEST(Colours, PcNumbersToCursesNumbers) {
    const int expected[16] = {
        COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE,
        8 + COLOR_BLACK, 8 + COLOR_BLUE, 8 + COLOR_GREEN, 8 + COLOR_CYAN,
        8 + COLOR_RED, 8 + COLOR_MAGENTA, 8 + COLOR_YELLOW, 8 + COLOR_WHITE,
    };
    for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(curses_colour(pc), expected[pc]) << "PC colour " << pc;
}

TEST(Colours, ChosenByWhatTheTerminalHas) {
    EXPECT_EQ(choose_palette(false, 256, 65536), Palette::none);
    EXPECT_EQ(choose_palette(true, 256, 65536), Palette::sixteen);
    EXPECT_EQ(choose_palette(true, 16, 128), Palette::sixteen);
    EXPECT_EQ(choose_palette(true, 16, 64), Palette::eight);  // too few pairs for 16 x 8
    EXPECT_EQ(choose_palette(true, 8, 64), Palette::eight);
    EXPECT_EQ(choose_palette(true, 8, 63), Palette::none);
}

// The attributes the program uses: 7 normal, 12 "STATUS", 9 errors, 10
// progress; then a background and the blink bit.
TEST(Colours, AttributesOnEachPalette) {
    struct Case {
        std::uint8_t attr;
        Palette palette;
        int fg, bg;  // curses colours of the pair
        bool bold, blink, reverse;
    } cases[] = {
        {0x07, Palette::sixteen, COLOR_WHITE, COLOR_BLACK, false, false, false},
        {0x0C, Palette::sixteen, 8 + COLOR_RED, COLOR_BLACK, false, false, false},
        {0x09, Palette::sixteen, 8 + COLOR_BLUE, COLOR_BLACK, false, false, false},
        {0x0A, Palette::sixteen, 8 + COLOR_GREEN, COLOR_BLACK, false, false, false},
        {0x1E, Palette::sixteen, 8 + COLOR_YELLOW, COLOR_BLUE, false, false, false},
        {0xC4, Palette::sixteen, COLOR_RED, COLOR_RED, false, true, false},
        {0x07, Palette::eight, COLOR_WHITE, COLOR_BLACK, false, false, false},
        {0x0C, Palette::eight, COLOR_RED, COLOR_BLACK, true, false, false},
        {0x09, Palette::eight, COLOR_BLUE, COLOR_BLACK, true, false, false},
        {0x70, Palette::eight, COLOR_BLACK, COLOR_WHITE, false, false, false},
        {0x8F, Palette::eight, COLOR_WHITE, COLOR_BLACK, true, true, false},
    };
    for (const Case& c : cases) {
        const Style s = style_of(c.attr, c.palette);
        const PairColours p = pair_colours(s.pair, c.palette);
        EXPECT_EQ(p.foreground, c.fg) << "attribute " << int(c.attr);
        EXPECT_EQ(p.background, c.bg) << "attribute " << int(c.attr);
        EXPECT_EQ(s.bold, c.bold) << "attribute " << int(c.attr);
        EXPECT_EQ(s.blink, c.blink) << "attribute " << int(c.attr);
        EXPECT_EQ(s.reverse, c.reverse) << "attribute " << int(c.attr);
    }
    // Without colours: bright is bold, a background is reverse.
    EXPECT_TRUE(style_of(0x0C, Palette::none).bold);
    EXPECT_FALSE(style_of(0x07, Palette::none).reverse);
    EXPECT_TRUE(style_of(0x70, Palette::none).reverse);
    EXPECT_EQ(style_of(0x70, Palette::none).pair, 0);
}

// The normal attribute is pair 0 (curses' own, set up apart), and no two
// attributes that look different share a pair.
TEST(Colours, PairsAreDistinctAndInRange) {
    for (const Palette palette : {Palette::eight, Palette::sixteen}) {
        EXPECT_EQ(style_of(0x07, palette).pair, 0);
        std::set<int> pairs;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < (palette == Palette::sixteen ? 16 : 8); ++fg) {
                const int pair = style_of(static_cast<std::uint8_t>(bg << 4 | fg), palette).pair;
                EXPECT_GE(pair, 0);
                EXPECT_LT(pair, pairs_used(palette));
                EXPECT_TRUE(pairs.insert(pair).second) << "fg " << fg << " bg " << bg;
            }
        EXPECT_EQ(static_cast<int>(pairs.size()), pairs_used(palette));
    }
}

// ---- Keys ---------------------------------------------------------------

std::string show(const std::optional<Key>& k) {
    if (!k) return "dropped";
    return k->code ? std::to_string(k->code) : "0," + std::to_string(k->scan);
}

// The PC enhanced keyboard's codes of the named keys, alone and held with
// one modifier.
TEST(Keys, NamedKeysToScanCodes) {
    struct Case {
        Named key;
        unsigned modifiers;
        const char* pc;
    } cases[] = {
        {Named::f1, 0, "0,59"}, {Named::f2, 0, "0,60"}, {Named::f4, 0, "0,62"}, {Named::f5, 0, "0,63"},
        {Named::f6, 0, "0,64"}, {Named::f10, 0, "0,68"}, {Named::f11, 0, "0,133"}, {Named::f12, 0, "0,134"},
        // Shift+F1 to Shift+F6 are F1 to F6; Shift+F7 on has its own code.
        {Named::f1, shift, "0,59"}, {Named::f4, shift, "0,62"}, {Named::f6, shift, "0,64"}, {Named::f7, shift, "0,90"},
        {Named::f10, shift, "0,93"}, {Named::f11, shift, "0,135"}, {Named::f12, shift, "0,136"},
        {Named::f1, ctrl, "0,94"}, {Named::f10, ctrl, "0,103"}, {Named::f11, ctrl, "0,137"}, {Named::f12, ctrl, "0,138"},
        {Named::f1, alt, "0,104"}, {Named::f10, alt, "0,113"}, {Named::f11, alt, "0,139"}, {Named::f12, alt, "0,140"},
        {Named::up, 0, "0,72"}, {Named::left, 0, "0,75"}, {Named::right, 0, "0,77"}, {Named::down, 0, "0,80"},
        {Named::home, 0, "0,71"}, {Named::end, 0, "0,79"}, {Named::page_up, 0, "0,73"}, {Named::page_down, 0, "0,81"},
        {Named::insert, 0, "0,82"}, {Named::del, 0, "0,83"},
        // with Shift the PC gives the plain codes of the grey keys
        {Named::up, shift, "0,72"}, {Named::del, shift, "0,83"}, {Named::page_down, shift, "0,81"},
        {Named::left, ctrl, "0,115"}, {Named::right, ctrl, "0,116"}, {Named::up, ctrl, "0,141"},
        {Named::down, ctrl, "0,145"}, {Named::home, ctrl, "0,119"}, {Named::end, ctrl, "0,117"},
        {Named::page_up, ctrl, "0,132"}, {Named::page_down, ctrl, "0,118"}, {Named::insert, ctrl, "0,146"},
        {Named::del, ctrl, "0,147"},
        {Named::up, alt, "0,152"}, {Named::down, alt, "0,160"}, {Named::left, alt, "0,155"},
        {Named::right, alt, "0,157"}, {Named::home, alt, "0,151"}, {Named::end, alt, "0,159"},
        {Named::page_up, alt, "0,153"}, {Named::page_down, alt, "0,161"}, {Named::insert, alt, "0,162"},
        {Named::del, alt, "0,163"},
        {Named::shift_tab, 0, "0,15"}, {Named::keypad_enter, 0, "13"},
        // two modifiers at once have no code
        {Named::f1, shift | ctrl, "dropped"}, {Named::up, ctrl | alt, "dropped"}, {Named::del, shift | alt, "dropped"},
        {Named::shift_tab, alt, "dropped"}, {Named::keypad_enter, ctrl, "dropped"},
        {Named::no_pc_key, 0, "dropped"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(named_key(c.key, c.modifiers)), c.pc)
            << "key " << int(c.key) << " modifiers " << c.modifiers;
}

TEST(Keys, CharactersToCodes) {
    struct Case {
        char32_t ch;
        const char* pc;
    } cases[] = {
        {U'\r', "13"}, {U'\n', "10"},  // Enter and Ctrl+J stay apart
        {U'\t', "9"}, {27, "27"},
        {127, "8"}, {8, "8"},          // Backspace, whichever byte
        {1, "1"}, {3, "3"}, {17, "17"}, {19, "19"}, {26, "26"}, {28, "28"}, {31, "31"},
        {0, "0,3"},                    // Ctrl+@, the PC's Ctrl+2
        {U' ', "32"}, {U'0', "48"}, {U'a', "97"}, {U'~', "126"},
        // a Unicode terminal: characters of the code page by their code
        {U'é', "130"}, {U'£', "156"}, {U'░', "176"},
        {U'€', "dropped"}, {U'☺', "dropped"}, {U'\U0001F600', "dropped"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(key_of_character(c.ch)), c.pc) << "character " << std::uint32_t(c.ch);
    // A byte terminal: bytes as they come.
    EXPECT_EQ(show(key_of_byte(0xE9)), "233");
    EXPECT_EQ(show(key_of_byte(0x82)), "130");
    EXPECT_EQ(show(key_of_byte(0xFF)), "255");
    EXPECT_EQ(show(key_of_byte(127)), "8");
}

// Alt with every printable ASCII key: the key that carries the character
// on a US keyboard, Shift not counted.
TEST(Keys, AltWithEveryPrintableKey) {
    const std::string keys_q = "qwertyuiop", keys_a = "asdfghjkl", keys_z = "zxcvbnm";
    const auto expected = [&](char c) -> std::string {
        const std::string unshift_from = "!@#$%^&*()_+{}:\"~|<>?", unshift_to = "1234567890-=[];'`\\,./";
        if (const auto k = unshift_from.find(c); k != std::string::npos) c = unshift_to[k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ') return "32";
        if (c >= '1' && c <= '9') return "0," + std::to_string(120 + c - '1');
        const std::string punct = "0-=[];'`\\,./";
        const int punct_scan[] = {129, 130, 131, 26, 27, 39, 40, 41, 43, 51, 52, 53};
        if (const auto k = punct.find(c); k != std::string::npos) return "0," + std::to_string(punct_scan[k]);
        if (const auto k = keys_q.find(c); k != std::string::npos) return "0," + std::to_string(16 + k);
        if (const auto k = keys_a.find(c); k != std::string::npos) return "0," + std::to_string(30 + k);
        if (const auto k = keys_z.find(c); k != std::string::npos) return "0," + std::to_string(44 + k);
        return "no key";
    };
    for (int c = 0x20; c <= 0x7E; ++c) {
        const std::string want = expected(static_cast<char>(c));
        ASSERT_NE(want, "no key") << "character " << c;
        EXPECT_EQ(show(alt_key_of_byte(static_cast<std::uint8_t>(c))), want) << "Alt+" << char(c);
    }
    // The ones the issue names, written out.
    EXPECT_EQ(show(alt_key_of_byte('p')), "0,25");
    EXPECT_EQ(show(alt_key_of_byte('!')), "0,120");
    EXPECT_EQ(show(alt_key_of_byte('<')), "0,51");
    EXPECT_EQ(show(alt_key_of_byte('.')), "0,52");
    EXPECT_EQ(show(alt_key_of_byte('`')), "0,41");
}

TEST(Keys, AltWithControlBytes) {
    struct Case {
        std::uint8_t byte;
        const char* pc;
    } cases[] = {
        {0x7F, "0,14"}, {0x08, "0,14"},  // Alt+Backspace
        {0x09, "0,165"},                 // Alt+Tab
        {0x0D, "0,28"},                  // Alt+Enter
        {0x01, "0,30"}, {0x10, "0,25"}, {0x1A, "0,44"}, {0x0A, "0,36"},  // Ctrl+Alt+letter: Alt+letter
        {0x00, "dropped"}, {0x1C, "dropped"}, {0x1D, "dropped"}, {0x1F, "dropped"},
        {0x80, "dropped"}, {0xE9, "dropped"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(alt_key_of_byte(c.byte)), c.pc) << "Esc then " << int(c.byte);
}

TEST(Keys, KeypadWithNumLockOn) {
    const std::string finals = "pqrstuvwxyjklmnoMX";
    const char* pc[] = {"48", "49", "50", "51", "52", "53", "54", "55", "56", "57",
                        "42", "43", "44", "45", "46", "47", "13", "61"};
    for (std::size_t k = 0; k < finals.size(); ++k) {
        const auto f = static_cast<std::uint8_t>(finals[k]);
        EXPECT_TRUE(is_keypad_final(f)) << finals[k];
        EXPECT_EQ(show(keypad_key(f)), pc[k]) << "ESC O " << finals[k];
    }
    for (const char f : std::string("PQRSABCDHFiz~E")) {
        EXPECT_FALSE(is_keypad_final(static_cast<std::uint8_t>(f))) << f;
        EXPECT_EQ(show(keypad_key(static_cast<std::uint8_t>(f))), "dropped") << f;
    }
}

TEST(Keys, ScanCodesOfEveryLetter) {
    const char* letters = "qwertyuiopasdfghjklzxcvbnm";
    const int scans[26] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32,
                           33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
    for (int k = 0; k < 26; ++k) {
        EXPECT_EQ(scan_code(letters[k]), scans[k]) << letters[k];
        EXPECT_EQ(scan_code(static_cast<char>(letters[k] - 'a' + 'A')), scans[k]) << letters[k];
    }
    EXPECT_EQ(scan_code('1'), 2);
    EXPECT_EQ(scan_code('0'), 11);
    EXPECT_EQ(scan_code('['), 0);
}

// ---- The screen left behind ---------------------------------------------

std::string style_tag(std::uint8_t attr) { return "<" + std::to_string(attr) + ">"; }

TEST(FinalScreen, RowsAboveTheCursorTrimmedWithTheirStyles) {
    CellScreen s;
    s.gotoxy(3, 1);
    s.cputs("ab");
    s.textcolor(12);
    s.cputs("C");
    s.gotoxy(1, 3);
    s.textattr(0x17);
    s.cputs(" ");  // a blank on blue shows and is kept
    s.textattr(7);
    s.gotoxy(1, 5);
    s.cputs("below the cursor");
    s.gotoxy(1, 4);
    EXPECT_EQ(final_rows(s, 80, true, style_tag, "</>"),
              "<7>  ab<12>C</>\r\n"
              "\r\n"
              "<23> </>\r\n");
}

TEST(FinalScreen, GlyphsAsUnicodeOrAscii) {
    CellScreen s;
    s.print_byte(0xC9);
    s.print_byte(0xCD);
    s.print_byte(0x01);
    s.print_byte(0x82);
    s.gotoxy(1, 2);
    EXPECT_EQ(final_rows(s, 80, true, style_tag, "</>"), "<7>╔═☺é</>\r\n");
    EXPECT_EQ(final_rows(s, 80, false, style_tag, "</>"), "<7>+-?" "?</>\r\n");
}

TEST(FinalScreen, ClearedScreenWithCursorAtTheTopLeavesNothing) {
    CellScreen s;
    s.cputs("text");
    s.clrscr();
    EXPECT_EQ(final_rows(s, 80, true, style_tag, "</>"), "");
}

TEST(FinalScreen, RowsCutAtTheTerminalsWidth) {
    CellScreen s;
    s.cputs("0123456789");
    s.gotoxy(1, 2);
    EXPECT_EQ(final_rows(s, 4, true, style_tag, "</>"), "<7>0123</>\r\n");
}

}  // namespace
}  // namespace vx::platform::term
