#include "app/cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli/status.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

bool failed_once = false;

int failed_with(int error) {
    if (!failed_once) platform::say(std::string("write error: ") + std::strerror(error ? error : EIO));
    failed_once = true;
    return usage;
}

}  // namespace

int put_out(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        return failed_with(errno);
    return ok;
}

int close_out() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return failed_with(errno);
    return failed_once ? usage : ok;
}

}  // namespace vx::cli
