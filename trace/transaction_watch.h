// Finds where a transaction begins in the line changes. Every F4 and F1 of
// the screen and every command of the command line starts with the lock
// check: CS low for 50 ms, then a READ of word 19 (start bit, opcode 10,
// address 010011: 0x193). A full read reads word 19 as well, but 1 ms after
// word 18; only the lock check sends it as the first command after the
// lead-in. Whether a frame is one is known once its ninth bit is clocked in.
#pragma once
#include <cstdint>

#include "trace/vcd_file.h"

namespace vx::platform {

class TransactionWatch {
public:
    enum class Verdict {
        none,        // nothing to decide
        candidate,   // CS rose after a lead-in: a lock check, perhaps
        lock_check,  // the candidate's ninth bit made it a READ of word 19
        other,       // the candidate was some other command, or cut short
    };
    // From t_us on, with CS low.
    void reset(std::uint64_t t_us);
    // One line changed at t_us; lines are the levels after the change.
    Verdict see(char id, const LineLevels& lines, std::uint64_t t_us);

private:
    std::uint64_t cs_low_since_ = 0;
    bool open_ = false;
    int bits_ = 0;
    unsigned command_ = 0;
};

}  // namespace vx::platform
