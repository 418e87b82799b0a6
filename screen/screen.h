// Screen: the static screen and the redraw of every value from the settings.
#pragma once

namespace vx {

void mainwindows();
void display_back();

}  // namespace vx
