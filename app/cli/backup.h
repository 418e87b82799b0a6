// Backups of a pager's words before a write: one file each, in
// $XDG_STATE_HOME/vxprog/backups/ (or ~/.local/state/vxprog/backups/),
// named by the UTC time, a counter and the pager's address A.
#pragma once
#include <optional>
#include <string>

#include "app/cli/image_io.h"

namespace vx::cli {

// Writes image as a new backup; path is where it went. Returns what is wrong.
std::optional<std::string> save_backup(const Image& image, std::string& path);

}  // namespace vx::cli
