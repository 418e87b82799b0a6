// The simulated ID writer and pager, for demonstrations and tests.
#include "platform/adapter.h"
#include "adapters/sim/sim_config.h"
#include <cstdio>

#include "platform/text/parse.h"
#include "sim/bench_config.h"
#include "adapters/sim/sim_adapter.h"

namespace vx::platform {
namespace {

SimConfig& sim_of(AdapterConfig& config) { return static_cast<SimConfig&>(config); }

std::optional<std::string> parse_pager(const std::string& value, AdapterConfig& config) {
    if (value.empty()) return bad_value("VXPROG_PAGER", value, "an EEPROM image file name, or none");
    if (value == "none")
        sim_of(config).pager.pager_none = true;
    else
        sim_of(config).pager.pager_path = value;
    return std::nullopt;
}

std::optional<std::string> parse_ports(const std::string& value, AdapterConfig& config) {
    if (auto why = sim::parse_ports(value, sim_of(config).ports))
        return bad_value("VXPROG_SIM_PORTS", value,
                         *why + "; give BASE:DEVICE entries separated by commas, DEVICE printer or adapter, e.g. "
                                "0x378:printer,0x278:adapter");
    return std::nullopt;
}

std::optional<std::string> parse_clock(const std::string& value, AdapterConfig& config) {
    if (value != "real" && value != "virtual") return bad_value("VXPROG_SIM_CLOCK", value, "real or virtual");
    sim_of(config).virtual_clock = value == "virtual";
    return std::nullopt;
}

std::optional<std::string> parse_twp(const std::string& value, AdapterConfig& config) {
    unsigned long long us = 0;
    if (!parse_unsigned(value, 10, 1'000'000, us) || us == 0)
        return bad_value("VXPROG_SIM_TWP_US", value, "the write cycle time in microseconds, 1 to 1000000");
    sim_of(config).pager.twp_us = static_cast<unsigned>(us);
    return std::nullopt;
}

std::optional<std::string> parse_faults(const std::string& value, AdapterConfig& config) {
    if (auto why = sim::parse_faults(value, sim_of(config).pager.faults))
        return bad_value("VXPROG_SIM_FAULTS", value,
                         *why + "; valid: a comma list of do=0, do=1, flip=RATE[:SEED], unplug=N, glitch=N");
    return std::nullopt;
}

std::unique_ptr<PortBackend> open_sim(const AdapterConfig& config, AdapterContext& context, std::string& error) {
    const auto& c = static_cast<const SimConfig&>(config);
    return sim::SimAdapter::create(c.pager, c.ports, context.clock, error);
}

std::vector<std::pair<const char*, std::string>> sim_files(const AdapterConfig& config) {
    const auto& c = static_cast<const SimConfig&>(config);
    if (c.pager.pager_path.empty()) return {};
    return {{"VXPROG_PAGER", c.pager.pager_path}};
}

std::vector<std::string> survey_sim(const AdapterConfig& config, AdapterContext&) {
    const auto& c = static_cast<const SimConfig&>(config);
    std::vector<std::string> lines;
    for (const sim::SimPort& p : c.ports) {
        char text[64];
        std::snprintf(text, sizeof text, "0x%X: %s", p.base,
                      p.device == sim::SimDevice::adapter ? "an ID writer" : "a printer port with nothing on it");
        lines.push_back(text);
    }
    return lines;
}

const AdapterRow row{
    "sim",
    "the simulated ID writer",
    30,
    {{"VXPROG_PAGER", "sim only: the virtual pager's EEPROM image file; `none`: no pager on the adapter",
      "an erased pager held in memory", 4, parse_pager},
     {"VXPROG_SIM_PORTS", "sim only: what stands at each base, e.g. `0x378:printer,0x278:adapter`",
      "`0x378:adapter`", 5, parse_ports},
     {"VXPROG_SIM_CLOCK", "sim only: `real` waits as hardware needs; `virtual` runs waits at once", "`real`", 6,
      parse_clock},
     {"VXPROG_SIM_TWP_US", "sim only: the EEPROM's write cycle time in microseconds", "`3000`", 7, parse_twp},
     {"VXPROG_SIM_FAULTS",
      "sim only: faults of the adapter and pager, e.g. `do=0`, `flip=0.001:7`, `unplug=30`, `glitch=30`", "none", 8,
      parse_faults}},
    [] { return std::unique_ptr<AdapterConfig>(new SimConfig); },
    [](const AdapterConfig& config) { return static_cast<const SimConfig&>(config).virtual_clock; },
    open_sim,
    sim_files,
    survey_sim,
};
const AdapterRegistration registration(row);

}  // namespace
}  // namespace vx::platform
