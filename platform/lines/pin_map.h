// Which pin of a cable or GPIO chip carries which line of the ID writer
// (VXPROG_PINS, e.g. "DI=0,LOOP_OUT=1,CS=2,SK=3,SUPPLY=4,DO=5,LOOP_IN=6"),
// or, on a clip on the 93C46's own pins, of its four signal lines alone
// ("CS=2,SK=3,DI=0,DO=5"): the map is the wiring.
// The pins themselves are the device's business: a bit number of a USB
// bit-bang cable, a line offset or a line name of a GPIO chip.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vxprog/idwriter.h"

namespace vx::platform {

struct PinAssignment {
    std::string line;           // DI, LOOP_OUT, CS, SK, SUPPLY, SUPPLY6, SUPPLY7, DO, LOOP_IN
    idwriter::Register reg;     // data: an output; status: an input
    // The register bits the line follows. An output is high only while all
    // of them are: SUPPLY stands for data bits 4 and 5 together, as the ID
    // writer powers the EEPROM only while both are high.
    std::uint8_t mask;
    std::string pin;            // as written
    int number = -1;            // the pin as a decimal number, or -1 for a name

    bool output() const { return reg == idwriter::Register::data; }
    // The level of an output while the data register holds data.
    bool high_for(std::uint8_t data) const { return (data & mask) == mask; }
};

struct PinMap {
    std::vector<PinAssignment> pins;  // in the order given
    // CS, SK, DI and DO alone: a clip, with no loop and no switched supply.
    bool clip = false;
};

// Parses a map; returns what is wrong with it (to follow the variable and
// its value in the error line), or nothing.
std::optional<std::string> parse_pin_map(const std::string& text, PinMap& map);

// The map as VXPROG_PINS writes it.
std::string pin_map_text(const PinMap& map);

}  // namespace vx::platform
