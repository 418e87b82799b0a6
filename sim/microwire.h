// The pins of a three-wire serial EEPROM as the ID writer sees them.
#pragma once

namespace vx::sim {

class MicrowireChip {
public:
    virtual ~MicrowireChip() = default;
    // The levels of supply, CS, SK and DI after a change of any of them.
    virtual void set_lines(bool powered, bool cs, bool sk, bool di) = 0;
    // The level the chip drives on DO: 0 or 1, or -1 when it does not drive it.
    virtual int data_out() = 0;
};

}  // namespace vx::sim
