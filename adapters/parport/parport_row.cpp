// The parallel ports of the machine through the kernel's ppdev driver.
#include "platform/adapter.h"
#include "adapters/parport/parport_config.h"
#include "adapters/parport/parport_map.h"
#include "adapters/parport/ppdev_backend.h"
#include "platform/text/parse.h"
#include "platform/voice.h"
#include "vxprog/idwriter.h"

#include <cstdio>

namespace vx::adapters::parport {
namespace {

std::optional<std::string> parse_devices(const std::string& value, ParportConfig& config) {
    auto& devices = config.devices;
    devices = platform::split(value, ',');
    bool good = !devices.empty() && devices.size() <= 3;
    for (const std::string& d : devices) good = good && !d.empty();
    if (!good)
        return platform::bad_value("VXPROG_PARPORT", value,
                         "one to three device paths separated by commas, e.g. /dev/parport0");
    return std::nullopt;
}

std::unique_ptr<platform::PortBackend> open_parport(const ParportConfig& config, platform::AdapterContext& context, std::string& error) {
    const std::vector<std::string>& named = config.devices;
    for (std::size_t a = 0; a < named.size(); ++a)
        for (std::size_t b = a + 1; b < named.size(); ++b)
            if (named[a] == named[b]) {
                error = "VXPROG_PARPORT names " + named[a] +
                        " twice: a port can stand at one base only; give each device once";
                return nullptr;
            }
    return std::make_unique<PpdevBackend>(context.sys,
                                              named.empty() ? discover_parports(context.sys)
                                                            : named_parports(named));
}

std::vector<std::string> survey_parport(const ParportConfig& config, platform::AdapterContext& context) {
    const std::vector<std::string>& named = config.devices;
    const ParportMap map = named.empty() ? discover_parports(context.sys) : named_parports(named);
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < map.devices.size(); ++k)
        if (!map.devices[k].empty()) {
            char base[8];
            std::snprintf(base, sizeof base, "0x%X", idwriter::bases[k]);
            lines.push_back(platform::shown_value(map.devices[k], 4096) + " stands at " + base);
        }
    return lines;
}

const platform::Adapter<ParportConfig> adapter{
    .name = "parport",
    .description = "Linux parallel-port devices (ppdev)",
    .order = 10,
    .settings = {{.name = "VXPROG_PARPORT",
                  .meaning = "comma list of devices shown at 0x378, 0x278, 0x3BC in that order",
                  .default_text = "each device at its own legacy base; others fill free bases in order",
                  .parse = parse_devices,
                  .key = "devices"}},
    .open = open_parport,
    .survey = survey_parport,
};
const platform::AdapterRegistration registration(adapter);

}  // namespace
}  // namespace vx::adapters::parport
