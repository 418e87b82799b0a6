// What the terminal keeps showing after the program has ended: the rows of
// the cell screen above the cursor, as text, so that a screen the program
// leaves on purpose (the warning that no adapter answered) stays in view
// with the shell prompt below it, and a screen cleared on the way out leaves
// nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/screen.h"

namespace vx::platform::term {

// style(attribute) is what switches the terminal to that attribute from any
// state; reset what returns it to its own colours. Rows are cut at columns.
std::string final_rows(const CellScreen& screen, int columns, bool unicode,
                       const std::function<std::string(std::uint8_t)>& style, const std::string& reset);

}  // namespace vx::platform::term
