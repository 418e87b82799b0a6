// The words in which two images differ, and their list as the commands say it.
#pragma once
#include <vector>

#include "app/cli/image_io.h"

namespace vx::cli {

std::vector<int> differing(const Image& a, const Image& b);
// "word N: pager 0x...., file 0x....", a line each.
void list_differences(const std::vector<int>& words, const Image& pager, const Image& file);

}  // namespace vx::cli
