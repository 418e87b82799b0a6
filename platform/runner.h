// Runs the system on a machine until it ends and gives its exit status.
#pragma once
#include "platform/machine.h"

namespace vx::platform {

int run_system(Machine& machine, int (*system_main)());

}  // namespace vx::platform
