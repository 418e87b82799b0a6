// A busy machine, made by the bench itself: a spinning process on every
// other core, each ending by itself after a bounded time.
#pragma once
#include <sys/types.h>

#include <vector>

namespace bench {

class Load {
public:
    // cores: how many spinners; none when 0. Each stops after seconds.
    Load(int cores, double seconds);
    ~Load();
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

private:
    std::vector<pid_t> spinners_;
};

}  // namespace bench
