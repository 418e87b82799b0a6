// How the cell screen reaches a person (or a test) and how keys come back.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/screen.h"

namespace vx::platform {

struct Key {
    std::uint8_t code = 0;  // 0: an extended key, its scan code follows
    std::uint8_t scan = 0;
    bool quit = false;      // the program must end: a signal, or input is gone
};

class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Brings the screen (and any beeps since the last call) to the display.
    virtual void present(const CellScreen& screen) = 0;
    // True when the display must be brought up to date although the screen
    // did not change (the terminal was resized).
    virtual bool stale() { return false; }
    // Blocks until a key arrives or the program must end.
    virtual Key wait_key(const CellScreen& screen) = 0;
    // Drops the keys typed and not yet taken, each whole. A front end whose
    // keys are all given beforehand (a test's queue) has none typed ahead.
    virtual void discard_typed_keys() {}
    // The text of the last paste key and its length, -1 when it was too
    // long to keep (see vx::pasted).
    virtual int pasted(char* /*text*/, std::size_t /*size*/) { return 0; }
    // The program ends; the display is left showing what a person expects.
    virtual void close(const CellScreen& screen) = 0;
};

}  // namespace vx::platform
