#include "platform/runner.h"

namespace vx::platform {

int run_system(Machine& machine, int (*system_main)()) {
    MachineScope scope(machine);
    try {
        system_main();
    } catch (const ProcessExit& e) {
        return e.status;
    }
    return 0;
}

}  // namespace vx::platform
