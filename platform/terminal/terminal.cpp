#include "platform/terminal/terminal.h"

namespace vx::platform {

std::unique_ptr<TerminalFrontEnd> TerminalFrontEnd::open(std::string&) {
    return std::unique_ptr<TerminalFrontEnd>(new TerminalFrontEnd());
}
TerminalFrontEnd::~TerminalFrontEnd() = default;
void TerminalFrontEnd::present(const CellScreen&) {}
Key TerminalFrontEnd::wait_key(const CellScreen&) { return Key{0, 0, true}; }
void TerminalFrontEnd::close(const CellScreen&) {}

}  // namespace vx::platform
