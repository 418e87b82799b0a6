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
    if (ahead_next_ < ahead_length_) return ahead_[ahead_next_++];
    front.present(screen);
    const Key key = front.wait_key(screen);
    if (key.quit) run_quit();
    if (key.code == 0) scan_ = key.scan;
    return key.code;
}

void Keyboard::type_ahead(const char* text, int length) {
    if (ahead_next_ == ahead_length_) ahead_next_ = ahead_length_ = 0;
    for (int k = 0; k < length && ahead_length_ < ahead_room; ++k)
        ahead_[ahead_length_++] = static_cast<unsigned char>(text[k]);
}

}  // namespace vx::platform
