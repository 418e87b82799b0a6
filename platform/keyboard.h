// Key bytes for the system: PC key codes with one byte of push-back.
#pragma once
#include "platform/frontend.h"

namespace vx::platform {

class Keyboard {
public:
    // Returns the next key byte; run_quit is called when the front end says
    // the program must end.
    int getch(FrontEnd& front, const CellScreen& screen, void (*run_quit)());
    void ungetch(int c) { pushed_ = c & 0xFF; }

private:
    int pushed_ = -1;
    int scan_ = -1;
};

}  // namespace vx::platform
