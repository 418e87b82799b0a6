// A front end without a screen for running the system's own code off the
// screen: the keys it gets are the ones typed into it beforehand; when they
// run out the program would wait for a person, and the run ends there.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/frontend.h"

namespace vx::cli {

class Typist final : public platform::FrontEnd {
public:
    void type(const std::string& keys) {
        for (unsigned char c : keys) keys_.push_back(c);
    }
    void clear() { keys_.clear(); }
    void present(const platform::CellScreen&) override {}
    platform::Key wait_key(const platform::CellScreen&) override {
        if (keys_.empty()) return {0, 0, true};
        const platform::Key k{keys_.front(), 0, false};
        keys_.pop_front();
        return k;
    }
    void close(const platform::CellScreen&) override {}

private:
    std::deque<std::uint8_t> keys_;
};

}  // namespace vx::cli
