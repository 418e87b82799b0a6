// The two ways other programmers time a wait of 1 ms, run beside the
// program in the same window so that its figures compare with theirs.
#pragma once

namespace bench {

struct Loop {
    double ratio = 0;  // wall time over the nominal waits
    double cpu = 0;    // share of a core
};

// usleep(1000), n times: the scheduler's wake-up lateness on every wait.
Loop usleep_loop(int n);
// Sleeps to 100 us before each deadline, spins the rest.
Loop sleep_then_spin_loop(int n);

}  // namespace bench
