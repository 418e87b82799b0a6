#include "platform/sys/sys.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::platform {

Sys::Sys(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::string Sys::under_root(const std::string& path) const { return root_ == "/" ? path : root_ + path; }

std::optional<std::string> Sys::read_file(const std::string& path) const {
    constexpr std::size_t limit = 1u << 20;
    // Files under /proc and /sys report a size of 0: read until the end.
    std::ifstream in(under_root(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char buffer[4096];
    while (text.size() < limit && in.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (in.bad()) return std::nullopt;
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::optional<std::vector<std::string>> Sys::list_dir(const std::string& path) const {
    std::error_code ec;
    std::filesystem::directory_iterator it(under_root(path), ec);
    if (ec) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : it) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string error_text(int errno_value) { return std::strerror(errno_value); }

}  // namespace vx::platform
