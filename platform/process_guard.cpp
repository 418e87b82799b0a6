#include "platform/process_guard.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx::platform {

std::optional<std::string> guard_secret(const char* variable) {
    if (std::getenv(variable) == nullptr) return std::nullopt;
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return std::string("cannot keep ") + variable + " out of core files and debuggers: prctl: " +
               std::strerror(errno) + "; unset it, or run vxprog where prctl is allowed";
    // A system that dumps even non-dumpable processes (fs.suid_dumpable = 2)
    // still gets no core from this one.
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0)
        return std::string("cannot turn core files off while ") + variable + " is set: setrlimit: " +
               std::strerror(errno);
    return std::nullopt;
}

void scrub_environment(const char* variable) {
    char* value = std::getenv(variable);
    if (value == nullptr) return;
    // Through a volatile pointer: stores that nothing in the program reads
    // again must not be dropped.
    for (volatile char* p = value; *p != '\0'; ++p) *p = '\0';
}

}  // namespace vx::platform
