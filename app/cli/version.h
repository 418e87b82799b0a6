// The program's version and the commit it was built from.
#pragma once
#include <string>

namespace vx::cli {

std::string version_text();

}  // namespace vx::cli
