// Keeping the unlock code out of core files and out of the environment. The
// guard changes the process for good, so each case runs in a child.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/process_guard.h"

namespace vx::platform {
namespace {

constexpr const char* variable = "VXPROG_GUARD_TEST_SECRET";

// Runs body in a child; the child's exit status is the number of the first
// check that failed, 0 when all held.
int in_child(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ProcessGuard, WithTheVariableSetTheProcessCannotBeDumped) {
    EXPECT_EQ(in_child([] {
                  ::setenv(variable, "4711", 1);
                  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) return 1;  // the test needs a dumpable start
                  if (guard_secret(variable)) return 2;
                  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 3;
                  rlimit core{};
                  if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 4;
                  // Reading the code and scrubbing it leaves it non-dumpable.
                  scrub_environment(variable);
                  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 5;
                  return 0;
              }),
              0);
}

TEST(ProcessGuard, WithoutTheVariableNothingChanges) {
    EXPECT_EQ(in_child([] {
                  ::unsetenv(variable);
                  rlimit before{};
                  ::getrlimit(RLIMIT_CORE, &before);
                  if (guard_secret(variable)) return 1;
                  if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1) return 2;
                  rlimit after{};
                  ::getrlimit(RLIMIT_CORE, &after);
                  if (after.rlim_cur != before.rlim_cur || after.rlim_max != before.rlim_max) return 3;
                  return 0;
              }),
              0);
}

TEST(ProcessGuard, ScrubbingOverwritesTheValueWhereItLies) {
    ::setenv(variable, "4294967295", 1);
    char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr);
    const std::size_t length = std::strlen(value);
    scrub_environment(variable);
    for (std::size_t k = 0; k < length; ++k) EXPECT_EQ(value[k], '\0') << "byte " << k;
    ASSERT_NE(std::getenv(variable), nullptr) << "the variable stays, empty";
    EXPECT_STREQ(std::getenv(variable), "");
    scrub_environment(variable);  // an empty value is left as it is
    ::unsetenv(variable);
    scrub_environment(variable);  // and so is a missing one
}

}  // namespace
}  // namespace vx::platform
