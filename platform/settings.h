// The program's settings, read once from the environment at start.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vx::platform {

enum class Adapter { parport, direct, sim };
enum class SimDevice { printer, adapter };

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
};

struct Settings {
    Adapter adapter = Adapter::parport;
    std::vector<std::string> parport_devices;
    std::optional<std::uint32_t> unlock_code;
    std::string trace_path;
    bool pager_none = false;
    std::string pager_path;        // empty: an erased pager held in memory
    std::vector<SimPort> sim_ports{{0x378, SimDevice::adapter}};
    bool virtual_clock = false;
    unsigned twp_us = 3000;
    SimFaults faults;
    std::string faults_text;
    bool verify_full = true;
};

using Getenv = std::function<const char*(const char*)>;

// Fills settings from the environment; on a bad value returns one line that
// names the variable, the value (never for the unlock code) and what is valid.
std::optional<std::string> read_settings(const Getenv& getenv, Settings& settings);

// Parses a VXPROG_SIM_FAULTS list; returns what is wrong, or nothing.
std::optional<std::string> parse_faults(const std::string& text, SimFaults& faults);

}  // namespace vx::platform
