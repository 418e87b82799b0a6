// Small helpers shared by the tests of the field editors.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "tests/harness.h"

namespace vx::test {

// Every cell of the screen, to show that an operation left it alone.
struct Snapshot {
    std::array<std::string, 25> text;
    std::array<std::string, 25> attrs;
    bool operator==(const Snapshot&) const = default;
};

inline Snapshot snapshot(const Harness& h) {
    Snapshot s;
    for (int y = 1; y <= 25; ++y) {
        s.text[y - 1] = h.text(y);
        for (int x = 1; x <= 80; ++x) s.attrs[y - 1] += static_cast<char>(h.attr(x, y));
    }
    return s;
}

// Member by member: the record has padding that a copy need not keep.
inline bool same_record(const data& a, const data& b) {
    if (a.addressA != b.addressA || a.addressB != b.addressB || a.addressC != b.addressC ||
        a.addressD != b.addressD || a.baud_rate != b.baud_rate || a.beep_tone != b.beep_tone ||
        a.polarity != b.polarity || a.language != b.language)
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 16; ++c)
            if (a.message[r][c] != b.message[r][c]) return false;
    return true;
}

// A run of keys: codes below 256 are plain keys, 256 + s the extended key of
// scan code s (0, then s).
using Keys = std::vector<int>;
inline Keys typed(std::string_view text) {
    Keys k;
    for (const char c : text) k.push_back(static_cast<unsigned char>(c));
    return k;
}
inline Keys ext(int scan) { return {256 + scan}; }
inline Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline void feed(Harness& h, const Keys& keys) {
    for (const int k : keys) {
        if (k >= 256)
            h.extended(k - 256);
        else
            h.press(k);
    }
}

// Ctrl+A to Ctrl+J select fields 1 to 10 from any field.
inline void go_to_field(Harness& h, int field) { h.press(field); }

// Where the field cycle puts the cursor on each field, by field number.
struct Place {
    int x, y;
};
inline constexpr Place field_place[11] = {{0, 0},  {29, 4}, {61, 4}, {29, 5},  {61, 5}, {29, 8},
                                          {63, 8}, {29, 9}, {63, 9}, {29, 10}, {31, 14}};

inline bool cursor_on_field(const Harness& h, int field) {
    return h.cursor_x() == field_place[field].x && h.cursor_y() == field_place[field].y;
}

// A transaction that ends with "... Press any key ..." on row 20 waits for
// one key before the field cycle goes on.
inline void acknowledge_transaction(Harness& h) {
    std::string row20 = h.text(20);
    for (char& c : row20) c = static_cast<char>(c | 0x20);
    if (row20.find("press any key") != std::string::npos) h.press('x');
}

// Row 19 of the start screen: the status rule with the word STATUS.
inline std::string status_rule() {
    return std::string(35, '\xCD') + "STATUS" + std::string(38, '\xCD') + " ";
}

}  // namespace vx::test
