// A capture of the ID writer's lines (CS, SK, DI, DO, as a logic analyser
// records them) checked against the program's own run of the same
// transaction: the exchanges decoded and their commands compared, every
// wait measured against the one the program asks for there, and the grid
// that a cable's bit-bang clock puts every line change on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "trace/vcd_reader.h"

namespace vx::trace {

// One change of CS, SK or DI: the time and the three lines after it.
struct Step {
    double t_us;
    std::uint8_t lines;  // CS 1, SK 2, DI 4
    std::uint8_t changed;
};

std::vector<Step> steps_of(const Vcd& vcd, const Channels& channels);

// What an exchange is: "READ 19", "WRITE 5 0x1234", "EWEN", "EWDS", "a
// ready poll", or what is wrong with it.
std::string command_text(const Packet& p);

struct CheckReport {
    std::vector<std::string> lines;  // in the order they are said
    unsigned exchanges = 0, steps = 0, samples = 0;
    unsigned short_waits = 0, changed_commands = 0;
    double least_margin_us = -1;  // over the waits checked
    double tick_us = 0;           // of a grid the changes lie on; 0: none
    bool ok() const { return short_waits == 0 && changed_commands == 0 && lines_match; }
    bool lines_match = true;
};

// capture: what the analyser recorded, its channels named by channels;
// reference: the program's own trace of the same transaction.
CheckReport check_capture(const Vcd& capture, const Channels& channels, const Vcd& reference);

// The grid of a cable's tick that the gaps between line changes lie on,
// within a sample of the capture (a quarter of them at least, of two ticks
// or more); 0 when they lie on none finer than 100 us.
double tick_of(const std::vector<Step>& steps, double sample_us);

}  // namespace vx::trace
