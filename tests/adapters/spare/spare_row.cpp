// A test-only adapter made as a new adapter is: this folder and the one
// vxprog_adapter() call of its CMakeLists.txt. A plug at 0x3BC whose data
// latch feeds its presence loop through one inverter and nothing else.
#include "platform/adapter.h"
#include "platform/lines/cable_face.h"
#include "vxprog/idwriter.h"

namespace vx::adapters::spare {
namespace {

struct Inverter final : platform::LineDriver {
    bool loop_high = false;
    void drive(std::uint8_t data) override { loop_high = (data & idwriter::loop_out) != 0; }
    std::uint8_t low_inputs() override { return loop_high ? 0 : idwriter::loop_in; }
};

struct SpareConfig {};

std::unique_ptr<platform::PortBackend> open(const SpareConfig&, platform::AdapterContext&, std::string&) {
    return platform::cable_face(std::make_unique<Inverter>(), idwriter::bases[2]);
}

const platform::Adapter<SpareConfig> adapter{
    .name = "spare",
    .description = "an inverter plug at 0x3BC (tests only)",
    .order = 85,
    .open = open,
};
const platform::AdapterRegistration registration{adapter};

}  // namespace
}  // namespace vx::adapters::spare
