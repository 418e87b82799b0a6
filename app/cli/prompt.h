// The unlock code asked for on the controlling terminal, never on standard
// input (which may carry an image): a masked entry of at most seven
// characters, converted as the screen's Alt+P prompt converts them.
#pragma once
#include <cstdint>
#include <optional>

namespace vx::cli {

// Nothing when there is no terminal to ask on.
std::optional<std::uint32_t> ask_unlock_code();

}  // namespace vx::cli
