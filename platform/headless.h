// A front end without a display, for tests and the fuzzer: keys come from a
// queue, and the screen is read straight from the cell screen.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/frontend.h"

namespace vx::platform {

// Thrown at a key wait when the test that drives the program stops it.
struct HeadlessStop {};

class HeadlessFrontEnd final : public FrontEnd {
public:
    // blocking: a key wait with no key queued waits for push() (a test drives
    // the program from another thread); otherwise it ends the program the way
    // a terminal that went away does.
    explicit HeadlessFrontEnd(bool blocking) : blocking_(blocking) {}

    void present(const CellScreen& screen) override;
    Key wait_key(const CellScreen& screen) override;
    void close(const CellScreen&) override { closed_ = true; }

    void push(Key key);
    // A paste as a terminal marks it: one key, and its text. A text longer
    // than a terminal keeps is refused as the terminal's would be.
    void paste(const std::string& text);
    int pasted(char* text, std::size_t size) override;
    static constexpr std::size_t paste_room = 256;
    // Waits until the program has taken every queued key and waits again, or
    // until finished() is set.
    void wait_idle();
    void stop();
    void finish();
    bool finished();

    // Called at every key wait, before the key is taken.
    std::function<void(const CellScreen&)> at_wait;
    unsigned presents() const { return presents_; }
    unsigned waits() const { return waits_; }
    bool closed() const { return closed_; }

private:
    bool blocking_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Key> keys_;
    std::deque<std::string> pastes_;
    std::string paste_;
    bool waiting_ = false;
    bool stop_ = false;
    bool finished_ = false;
    bool closed_ = false;
    unsigned presents_ = 0;
    unsigned waits_ = 0;
};

}  // namespace vx::platform
