// The parallel ports through x86 port I/O.
#include "platform/adapter.h"
#include "adapters/direct/direct_backend.h"

namespace vx::adapters::direct {
namespace {

// The adapter reads no variable of its own.
struct DirectConfig {};

std::unique_ptr<platform::PortBackend> open_direct([[maybe_unused]] const DirectConfig& config,
                                         [[maybe_unused]] platform::AdapterContext& context, [[maybe_unused]] std::string& error) {
#if defined(__x86_64__) || defined(__i386__)
    return std::make_unique<DirectBackend>(context.sys);
#else
    error = "VXPROG_ADAPTER=direct is not available on this machine: port I/O exists on x86 PCs only; use "
            "VXPROG_ADAPTER=parport (the default)";
    return nullptr;
#endif
}

const platform::Adapter<DirectConfig> adapter{
    .name = "direct",
    .description = "x86 port I/O (root)",
    .order = 20,
    .open = open_direct,
};
const platform::AdapterRegistration registration(adapter);

}  // namespace
}  // namespace vx::adapters::direct
