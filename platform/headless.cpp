#include "platform/headless.h"

#include <algorithm>

#include "vxprog/pc_keys.h"

namespace vx::platform {

void HeadlessFrontEnd::present(const CellScreen&) { ++presents_; }

Key HeadlessFrontEnd::wait_key(const CellScreen& screen) {
    ++waits_;
    if (at_wait) at_wait(screen);
    std::unique_lock lock(mutex_);
    waiting_ = true;
    cv_.notify_all();
    if (blocking_) cv_.wait(lock, [&] { return !keys_.empty() || stop_; });
    waiting_ = false;
    if (stop_) throw HeadlessStop{};
    if (keys_.empty()) return Key{0, 0, true};
    const Key key = keys_.front();
    keys_.pop_front();
    if (key.code == 0 && key.scan == key::paste && !pastes_.empty()) {
        paste_ = pastes_.front();
        pastes_.pop_front();
    }
    return key;
}

void HeadlessFrontEnd::paste(const std::string& text) {
    std::lock_guard lock(mutex_);
    pastes_.push_back(text);
    keys_.push_back(Key{0, static_cast<std::uint8_t>(key::paste), false});
    cv_.notify_all();
}

int HeadlessFrontEnd::pasted(char* text, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (paste_.size() > paste_room) return -1;
    const std::size_t n = std::min(paste_.size(), size);
    paste_.copy(text, n);
    return static_cast<int>(n);
}

void HeadlessFrontEnd::push(Key key) {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
    cv_.notify_all();
}

void HeadlessFrontEnd::wait_idle() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return finished_ || (waiting_ && keys_.empty()); });
}

void HeadlessFrontEnd::stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    cv_.notify_all();
}

void HeadlessFrontEnd::finish() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    cv_.notify_all();
}

bool HeadlessFrontEnd::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

}  // namespace vx::platform
