// The real adapters: the parallel ports through ppdev, or x86 port I/O.
#pragma once
#include <memory>
#include <string>

#include "platform/sys/sys.h"
#include "platform/ports.h"
#include "platform/settings.h"

namespace vx::platform::hw {

// The backend that the settings name (parport or direct) on sys. Returns
// nullptr with error set when it cannot exist at all; a port that cannot be
// opened is no such error: it answers nothing and is reported at the end.
std::unique_ptr<PortBackend> make_hw_backend(const Settings& settings, Sys& sys, std::string& error);

}  // namespace vx::platform::hw
