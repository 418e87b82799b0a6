// The ID writer and the pager's 93C46 behind the pins of a cable or a GPIO
// chip: which pin carries which line, the presence loop from LOOP_OUT to
// LOOP_IN, the EEPROM powered only while its supply is high (both supply
// lines, when the map gives two), and DO pulled up when nothing drives it.
// Every change of the outputs is kept with its time, in the layout of the
// parallel port's data register, so that a test compares what reached the
// wires with what the program wrote.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/lines/pin_map.h"
#include "sim/microwire.h"

namespace vx::test {

class CableWriter {
public:
    struct Change {
        std::uint64_t t_us;
        std::uint8_t lines;  // DI 0x01, LOOP_OUT 0x02, CS 0x04, SK 0x08, supply 0x10 and 0x20
    };

    // clock: the time at the pins. chip: nullptr for no pager.
    CableWriter(platform::Clock& clock, sim::MicrowireChip* chip) : clock_(clock), chip_(chip) {}

    // pin_of: the device's pin for each line of the map (the offset that a
    // line name resolves to, or the number itself).
    void wire(const platform::PinMap& map, const std::map<std::string, int>& pin_of = {});
    // The outputs now: bit n is pin n.
    void set_pins(std::uint64_t levels);
    // The level on a pin as the device's input sees it.
    bool level(int pin);

    bool pull_up = true;
    // A pager that has gone: DO floats high.
    bool unplugged = false;
    // The loop opened: LOOP_IN reads its pull-up whatever LOOP_OUT does.
    bool loop_open = false;

    const std::vector<Change>& changes() const { return changes_; }
    std::uint8_t lines() const { return lines_; }

private:
    platform::Clock& clock_;
    sim::MicrowireChip* chip_;
    std::map<int, platform::PinAssignment> by_pin_;
    std::uint8_t lines_ = 0;
    bool started_ = false;
    std::vector<Change> changes_;
};

}  // namespace vx::test
