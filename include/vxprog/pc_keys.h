// The PC's key codes, as the keyboard reads deliver them: an ordinary or
// control key is its code 1 to 255; an extended key is the code 0 followed by
// the key's scan code. Constants only.
#pragma once

namespace vx::key {

// The first code of an extended key.
inline constexpr int extended = 0;

// Ordinary and control keys.
inline constexpr int backspace = 8, tab = 9, enter = 13, esc = 27, space = 32;
// Ctrl+J; the keypad Enter of some terminals (alacritty's) sends it too.
inline constexpr int line_feed = 10;
// Ctrl with a letter: the letter's place in the alphabet, Ctrl+A 1 to Ctrl+Z 26.
constexpr int ctrl(char letter) { return letter - 'A' + 1; }

// Scan codes of extended keys.
inline constexpr int f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65, f8 = 66, f9 = 67, f10 = 68;
inline constexpr int home = 71, up = 72, pgup = 73, left = 75, right = 77, end = 79, down = 80, pgdn = 81;
inline constexpr int ins = 82, del = 83;
inline constexpr int shift_tab = 15;
// No key of the PC's: a paste that the terminal marked as one, whose text
// the keyboard gives apart (pasted()).
inline constexpr int paste = 255;

// Alt with a letter gives the scan code of the letter's key, counted along
// the keyboard's rows: Q to P from 16, A to L from 30, Z to M from 44.
constexpr int alt(char letter) {
    constexpr const char* rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
    constexpr int first[3] = {16, 30, 44};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; rows[r][k]; ++k)
            if (rows[r][k] == letter) return first[r] + k;
    return 0;
}
inline constexpr int alt_p = alt('P');
static_assert(alt_p == 25 && alt('A') == 30 && alt('M') == 50);

}  // namespace vx::key
