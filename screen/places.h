// Where things stand on the 80 x 25 screen: positions are (column, row) from
// (1, 1) at the top left. Constants only.
#pragma once

namespace vx {

struct place {
    int col, row;
};
struct area {
    int left, top, right, bottom;
};

inline constexpr area whole_screen_area{1, 1, 80, 25};

// Rows of the whole screen: the STATUS rule, where the entries report their
// errors, and the transactions' status line.
inline constexpr int status_row = 19;
inline constexpr int message_row = 20;

// The cursor place of each field, by field number 1 to 10; field 10 is the
// first cell inside the message box.
inline constexpr place field_places[11] = {{0, 0},  {29, 4}, {61, 4}, {29, 5}, {61, 5}, {29, 8},
                                           {63, 8}, {29, 9}, {63, 9}, {29, 10}, {31, 14}};

// The window an address is typed in, by field 1 to 4, and the narrower one
// in which a read redraws it, so that the clearing never reaches the next
// label.
inline constexpr area address_entry_areas[4] = {{29, 4, 40, 5}, {61, 4, 70, 5}, {29, 5, 40, 6}, {61, 5, 70, 6}};
inline constexpr area address_shown_areas[4] = {{29, 4, 38, 5}, {61, 4, 68, 5}, {29, 5, 38, 6}, {61, 5, 68, 6}};
inline constexpr area frequency_area{29, 10, 42, 11};

// The greeting: the box's frame, the four lines of text inside it, and the
// editor's window, one row deeper than the text so that the cursor can stand
// below the last cell without a scroll.
inline constexpr area message_box_area{30, 13, 48, 18};
inline constexpr area message_text_area{31, 14, 46, 17};
inline constexpr area message_editor_area{31, 14, 46, 18};

}  // namespace vx
