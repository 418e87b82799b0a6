// The terminal front end (ncurses).
#pragma once
#include <memory>
#include <string>

#include "platform/frontend.h"

namespace vx::platform {

class TerminalFrontEnd final : public FrontEnd {
public:
    // Takes over the terminal; on failure returns nullptr with error set.
    static std::unique_ptr<TerminalFrontEnd> open(std::string& error);
    ~TerminalFrontEnd() override;

    void present(const CellScreen& screen) override;
    Key wait_key(const CellScreen& screen) override;
    void close(const CellScreen& screen) override;

private:
    TerminalFrontEnd() = default;
};

}  // namespace vx::platform
