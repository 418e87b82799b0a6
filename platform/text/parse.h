// The few parsing steps that every reader of settings shares.
#pragma once
#include <string>
#include <vector>

namespace vx::platform {

// The parts between separators; a separator at the end gives an empty last part.
std::vector<std::string> split(const std::string& text, char separator);
// A whole number in base, without sign or blank, at most max.
bool parse_unsigned(const std::string& text, int base, unsigned long long max, unsigned long long& out);

}  // namespace vx::platform
