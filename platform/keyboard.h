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
    // Every key typed and not yet read is dropped, the rest of an extended
    // key and a key pushed back included.
    void flush(FrontEnd& front) {
        pushed_ = -1;
        scan_ = -1;
        front.discard_typed_keys();
    }

private:
    int pushed_ = -1;
    int scan_ = -1;
};

}  // namespace vx::platform
