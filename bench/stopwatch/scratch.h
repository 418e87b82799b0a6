// A directory of a bench's own files, gone when the bench ends. On tmpfs
// where there is one: the simulated pager's fsyncs then cost nothing.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench {

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        std::string name = "/dev/shm/vxprog-bench-XXXXXX";
        if (!::mkdtemp(name.data())) {
            name = (std::filesystem::temp_directory_path() / "vxprog-bench-XXXXXX").string();
            if (!::mkdtemp(name.data())) std::perror("bench: mkdtemp");
        }
        dir = name;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string file(const char* name) const { return (dir / name).string(); }
};

}  // namespace bench
