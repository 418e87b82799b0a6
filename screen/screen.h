// Screen: the static screen, the redraw of every value from the settings, and
// the two message rows.
#pragma once
#include "screen/places.h"

namespace vx {

void mainwindows();
void display_back();

// The text window over a screen area.
void open_area(const area& a);
// The whole screen as the text window.
void whole_screen();

// Row 19 of the whole screen, cleared in the current colour.
void clear_status_row();
// An entry error on row 19 in colour 9, "   ERROR !  " and its words, over
// whatever the row held; leaves the whole screen as the window and colour 7
// in force.
void status_error(const char* words);
// Clears row 20 in colour and prints text there: the text takes the colour
// of the cleared cells.
void status_message(int colour, const char* text);
// A transaction that failed: its message in colour 9 and a beep.
void outcome_error(const char* text);
// Row 20 cleared and colour 7, as every transaction ends.
void status_close();

}  // namespace vx
