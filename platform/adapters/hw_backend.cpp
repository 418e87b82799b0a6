#include "platform/adapters/hw_backend.h"

#include "platform/adapters/direct/direct_backend.h"
#include "platform/adapters/parport/parport_map.h"
#include "platform/adapters/parport/ppdev_backend.h"

namespace vx::platform::hw {

std::unique_ptr<PortBackend> make_hw_backend(const Settings& settings, Sys& sys, std::string& error) {
    switch (settings.adapter) {
    case Adapter::parport: {
        const std::vector<std::string>& named = settings.parport_devices;
        for (std::size_t a = 0; a < named.size(); ++a)
            for (std::size_t b = a + 1; b < named.size(); ++b)
                if (named[a] == named[b]) {
                    error = "VXPROG_PARPORT names " + named[a] +
                            " twice: a port can stand at one base only; give each device once";
                    return nullptr;
                }
        return std::make_unique<PpdevBackend>(sys, named.empty() ? discover_parports(sys) : named_parports(named));
    }
    case Adapter::direct:
#if defined(__x86_64__) || defined(__i386__)
        return std::make_unique<DirectBackend>(sys);
#else
        error = "VXPROG_ADAPTER=direct is not available on this machine: port I/O exists on x86 PCs only; use "
                "VXPROG_ADAPTER=parport (the default)";
        return nullptr;
#endif
    case Adapter::sim:
        break;
    }
    error = "the simulated ID writer is not a hardware adapter";
    return nullptr;
}

}  // namespace vx::platform::hw
