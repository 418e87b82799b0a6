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
    // Keys read before the terminal's, in their order; what does not fit
    // the room is dropped.
    void type_ahead(const char* text, int length);
    // Every key typed and not yet read is dropped, the rest of an extended
    // key and a key pushed back included.
    void flush(FrontEnd& front) {
        pushed_ = -1;
        scan_ = -1;
        ahead_length_ = ahead_next_ = 0;
        front.discard_typed_keys();
    }

private:
    static constexpr int ahead_room = 256;
    int pushed_ = -1;
    int scan_ = -1;
    unsigned char ahead_[ahead_room] = {};
    int ahead_length_ = 0;
    int ahead_next_ = 0;
};

}  // namespace vx::platform
