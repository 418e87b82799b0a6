// What the simulated bench is made of: the ports and what stands at each,
// the pager's EEPROM (held in memory, kept in an image file, or none), its
// write cycle time, and the faults between the pager and the ID writer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::sim {

// clip: the pager's 93C46 on a clip, its own pins with no ID writer between.
enum class SimDevice { printer, adapter, clip };

struct SimPort {
    std::uint16_t base;
    SimDevice device;
};

struct SimFaults {
    int do_stuck = -1;            // 0 or 1: the data-out line held at that level
    double flip_rate = 0.0;       // probability that a status read sees DO inverted
    std::uint32_t flip_seed = 1;
    long unplug_after = -1;       // completed word writes before the pager loses contact
    long glitch_after = -1;       // completed word writes before a supply glitch
    // The n-th level that the chip drives on DO since start (1 for the first)
    // is seen inverted, for each n listed: one misread bit, made to order.
    std::vector<unsigned long> misreads;
};

struct PagerConfig {
    bool pager_none = false;
    std::string pager_path;  // empty: an erased pager held in memory
    std::string jig_path;    // not empty: the jig's control file names the pager (sim/jig.h)
    unsigned twp_us = 3000;
    SimFaults faults;
};

// A fault list: do=0, do=1, flip=RATE[:SEED], unplug=N, glitch=N,
// misread=N[/N...], separated by commas. Returns what is wrong, or nothing.
std::optional<std::string> parse_faults(const std::string& text, SimFaults& faults);
// BASE:DEVICE entries separated by commas, DEVICE printer or adapter.
// Returns what is wrong, or nothing.
std::optional<std::string> parse_ports(const std::string& text, std::vector<SimPort>& ports);

}  // namespace vx::sim
