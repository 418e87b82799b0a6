// The parallel ports through x86 port I/O.
#include "platform/adapter.h"
#include "adapters/direct/direct_backend.h"

namespace vx::platform {
namespace {

std::unique_ptr<PortBackend> open_direct([[maybe_unused]] const AdapterConfig& config,
                                         [[maybe_unused]] AdapterContext& context, [[maybe_unused]] std::string& error) {
#if defined(__x86_64__) || defined(__i386__)
    return std::make_unique<hw::DirectBackend>(context.sys);
#else
    error = "VXPROG_ADAPTER=direct is not available on this machine: port I/O exists on x86 PCs only; use "
            "VXPROG_ADAPTER=parport (the default)";
    return nullptr;
#endif
}

const AdapterRow row{
    "direct",
    "x86 port I/O (root)",
    20,
    {},
    [] { return std::make_unique<AdapterConfig>(); },
    nullptr,
    open_direct,
};
const AdapterRegistration registration(row);

}  // namespace
}  // namespace vx::platform
