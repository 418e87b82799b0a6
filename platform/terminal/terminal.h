// The terminal front end (ncurses): shows the cell screen in a terminal of at
// least 80 x 24 and turns the terminal's keys into PC key codes.
#pragma once
#include <memory>
#include <string>

#include "platform/frontend.h"

namespace vx::platform {

class TerminalFrontEnd final : public FrontEnd {
public:
    // Takes over the terminal on standard input and output; on failure
    // returns nullptr with error set and leaves the terminal as it was.
    static std::unique_ptr<TerminalFrontEnd> open(std::string& error);
    // The same on other descriptors with the given terminal type (a test's
    // pseudo-terminal).
    static std::unique_ptr<TerminalFrontEnd> open_on(int in_fd, int out_fd, const char* type, std::string& error);
    ~TerminalFrontEnd() override;

    void present(const CellScreen& screen) override;
    bool stale() override;
    Key wait_key(const CellScreen& screen) override;
    void close(const CellScreen& screen) override;
    // Drops the keys typed so far, whole: those decoded and not yet read,
    // and the one whose bytes are still coming.
    void discard_typed_keys() override;
    int pasted(char* text, std::size_t size) override;

    struct Impl;

private:
    explicit TerminalFrontEnd(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vx::platform
