// The simulated ID writer as the program's adapter backend, built from the
// settings: the ports, the pager's EEPROM and its image file.
#pragma once
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/settings.h"

namespace vx::sim {

// On failure returns nullptr and says why in error.
std::unique_ptr<platform::PortBackend> make_sim_backend(const platform::Settings& settings, platform::Clock& clock,
                                                        std::string& error);

}  // namespace vx::sim
