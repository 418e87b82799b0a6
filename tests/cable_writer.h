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
    // A clip on the chip: no loop, and the chip takes its supply from the
    // programmer, on from the start whatever the supply bits are.
    bool clip = false;

    // A pin of a clip that slips off the chip. A CS, SK or DI pin that has
    // lost its contact leaves the chip's input floating, holding the level
    // it had on its own charge; a DO pin leaves the programmer's input on
    // its pull-up; GND or VCC unpowers the chip.
    enum class Pin { none, cs, sk, di, dout, gnd, vcc };
    // The pin comes off once the outputs have changed after_changes times
    // in all (counted from the first level), and sits again for_changes
    // later (0: never).
    void slip(Pin pin, std::size_t after_changes, std::size_t for_changes = 0) {
        slip_ = pin;
        slip_after_ = after_changes;
        slip_for_ = for_changes;
    }
    bool slipped() const { return slipped_ || sat_again_; }

    const std::vector<Change>& changes() const { return changes_; }
    // Each time the device read DO: when, and after how many changes.
    struct Sample {
        std::uint64_t t_us;
        std::size_t changes;
    };
    const std::vector<Sample>& do_samples() const { return do_samples_; }
    std::uint8_t lines() const { return lines_; }

private:
    void reach_chip();

    platform::Clock& clock_;
    sim::MicrowireChip* chip_;
    std::map<int, platform::PinAssignment> by_pin_;
    std::uint8_t lines_ = 0;
    bool started_ = false;
    std::vector<Change> changes_;
    std::vector<Sample> do_samples_;
    Pin slip_ = Pin::none;
    std::size_t slip_after_ = 0, slip_for_ = 0;
    bool slipped_ = false, sat_again_ = false;
    std::uint8_t held_ = 0;  // the levels the chip sees on its floating inputs
};

}  // namespace vx::test
