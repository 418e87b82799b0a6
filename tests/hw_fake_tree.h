// A directory tree standing in for the machine's /proc and /sys, removed
// when the test ends.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace vx::test {

class FakeTree {
public:
    FakeTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxprog-hw-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "cannot make a temporary directory from " << pattern;
        root_ = pattern;
    }
    ~FakeTree() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    const std::string& root() const { return root_; }
    // path is absolute as on the machine, e.g. /proc/ioports.
    void file(const std::string& path, const std::string& text) const {
        const std::filesystem::path p = root_ + path;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void dir(const std::string& path) const { std::filesystem::create_directories(root_ + path); }
    // A port as /proc/sys/dev/parport lists it; base_addr as the file holds it.
    void parport(const std::string& name, const std::string& base_addr) const {
        file("/proc/sys/dev/parport/" + name + "/base-addr", base_addr);
    }

private:
    std::string root_;
};

}  // namespace vx::test
