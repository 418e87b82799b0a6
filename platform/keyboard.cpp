#include "platform/keyboard.h"

namespace vx::platform {

int Keyboard::getch(FrontEnd& front, const CellScreen& screen, void (*run_quit)()) {
    if (pushed_ >= 0) {
        const int c = pushed_;
        pushed_ = -1;
        return c;
    }
    if (scan_ >= 0) {
        const int c = scan_;
        scan_ = -1;
        return c;
    }
    front.present(screen);
    const Key key = front.wait_key(screen);
    if (key.quit) run_quit();
    if (key.code == 0) scan_ = key.scan;
    return key.code;
}

}  // namespace vx::platform
