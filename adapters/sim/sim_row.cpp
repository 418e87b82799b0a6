// The simulated ID writer and pager, for demonstrations and tests.
#include "platform/adapter.h"
#include "adapters/sim/sim_config.h"
#include <cstdio>

#include "platform/text/parse.h"
#include "sim/bench_config.h"
#include "adapters/sim/sim_adapter.h"

namespace vx::adapters::sim {
namespace {

std::optional<std::string> parse_pager(const std::string& value, SimConfig& config) {
    if (value.empty()) return platform::bad_value("VXPROG_PAGER", value, "an EEPROM image file name, or none");
    if (value == "none")
        config.pager.pager_none = true;
    else
        config.pager.pager_path = value;
    return std::nullopt;
}

std::optional<std::string> parse_sim_ports(const std::string& value, SimConfig& config) {
    if (auto why = vx::sim::parse_ports(value, config.ports))
        return platform::bad_value("VXPROG_SIM_PORTS", value,
                         *why + "; give BASE:DEVICE entries separated by commas, DEVICE printer, adapter or clip (the pager's chip on a clip), e.g. "
                                "0x378:printer,0x278:adapter");
    return std::nullopt;
}

std::optional<std::string> parse_clock(const std::string& value, SimConfig& config) {
    if (value != "real" && value != "virtual") return platform::bad_value("VXPROG_SIM_CLOCK", value, "real or virtual");
    config.virtual_clock = value == "virtual";
    return std::nullopt;
}

std::optional<std::string> parse_twp(const std::string& value, SimConfig& config) {
    unsigned long long us = 0;
    if (!platform::parse_unsigned(value, 10, 1'000'000, us) || us == 0)
        return platform::bad_value("VXPROG_SIM_TWP_US", value, "the write cycle time in microseconds, 1 to 1000000");
    config.pager.twp_us = static_cast<unsigned>(us);
    return std::nullopt;
}

std::optional<std::string> parse_sim_faults(const std::string& value, SimConfig& config) {
    if (auto why = vx::sim::parse_faults(value, config.pager.faults))
        return platform::bad_value("VXPROG_SIM_FAULTS", value,
                         *why + "; valid: a comma list of do=0, do=1, flip=RATE[:SEED], unplug=N, glitch=N");
    return std::nullopt;
}

std::optional<std::string> parse_jig(const std::string& value, SimConfig& config) {
    if (value.empty())
        return platform::bad_value("VXPROG_SIM_JIG", value, "the jig's control file, which names the pager in it");
    config.pager.jig_path = value;
    return std::nullopt;
}

std::unique_ptr<platform::PortBackend> open_sim(const SimConfig& c, platform::AdapterContext& context, std::string& error) {
    if (!c.pager.jig_path.empty() && (c.pager.pager_none || !c.pager.pager_path.empty())) {
        error = "VXPROG_PAGER and VXPROG_SIM_JIG both name the pager; give one of them";
        return nullptr;
    }
    return SimAdapter::create(c.pager, c.ports, context.clock, error);
}

std::vector<std::pair<const char*, std::string>> sim_files(const SimConfig& c) {
    std::vector<std::pair<const char*, std::string>> files;
    if (!c.pager.pager_path.empty()) files.push_back({"VXPROG_PAGER", c.pager.pager_path});
    if (!c.pager.jig_path.empty()) files.push_back({"VXPROG_SIM_JIG", c.pager.jig_path});
    return files;
}

std::vector<std::string> survey_sim(const SimConfig& c, platform::AdapterContext&) {
    std::vector<std::string> lines;
    for (const vx::sim::SimPort& p : c.ports) {
        char text[64];
        std::snprintf(text, sizeof text, "0x%X: %s", p.base,
                      p.device == vx::sim::SimDevice::adapter ? "an ID writer"
                      : p.device == vx::sim::SimDevice::clip  ? "a clip on the pager's chip"
                                                              : "a printer port with nothing on it");
        lines.push_back(text);
    }
    return lines;
}

const platform::Adapter<SimConfig> adapter{
    .name = "sim",
    .description = "the simulated ID writer",
    .order = 30,
    .settings =
        {
            {.name = "VXPROG_PAGER",
             .meaning = "the virtual pager's EEPROM image file; `none`: no pager on the adapter",
             .default_text = "an erased pager held in memory",
             .parse = parse_pager},
            {.name = "VXPROG_SIM_PORTS",
             .meaning = "what stands at each base, e.g. `0x378:printer,0x278:adapter`; `clip`: the pager's chip on a "
                        "clip, at the chip's pace",
             .default_text = "`0x378:adapter`",
             .parse = parse_sim_ports},
            {.name = "VXPROG_SIM_CLOCK",
             .meaning = "`real` waits as hardware needs; `virtual` runs waits at once",
             .default_text = "`real`",
             .parse = parse_clock},
            {.name = "VXPROG_SIM_TWP_US",
             .meaning = "the EEPROM's write cycle time in microseconds",
             .default_text = "`3000`",
             .parse = parse_twp},
            {.name = "VXPROG_SIM_FAULTS",
             .meaning = "faults of the adapter and pager, e.g. `do=0`, `flip=0.001:7`, `unplug=30`, "
                        "`glitch=30`",
             .default_text = "none",
             .parse = parse_sim_faults,
             .pairs = true},
            {.name = "VXPROG_SIM_JIG",
             .meaning = "a control file naming the pager in the jig (`none`, or an image file and its own "
                        "faults), read each time CS rises, so that pagers come and go",
             .default_text = "no jig: the pager of `VXPROG_PAGER`",
             .parse = parse_jig},
        },
    .virtual_clock = [](const SimConfig& config) { return config.virtual_clock; },
    .open = open_sim,
    .files = sim_files,
    .survey = survey_sim,
};
const platform::AdapterRegistration registration(adapter);

}  // namespace
}  // namespace vx::adapters::sim
