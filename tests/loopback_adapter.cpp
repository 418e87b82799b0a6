// A test-only adapter: a plug that loops the presence line back and has no
// pager, at 0x278. It enters the table exactly as a shipped adapter does,
// from its own file, and only the test binary links it.
#include "platform/adapter.h"
#include "platform/lines/cable_face.h"
#include "vxprog/idwriter.h"

namespace vx::test {
namespace {

class LoopbackPlug final : public platform::LineDriver {
public:
    void drive(std::uint8_t data) override { data_ = data; }
    std::uint8_t low_inputs() override { return (data_ & idwriter::loop_out) ? 0 : idwriter::loop_in; }

private:
    std::uint8_t data_ = 0;
};

struct LoopbackConfig {};

std::unique_ptr<platform::PortBackend> open_loopback(const LoopbackConfig&, platform::AdapterContext&,
                                                     std::string&) {
    return platform::cable_face(std::make_unique<LoopbackPlug>(), idwriter::bases[1]);
}

const platform::Adapter<LoopbackConfig> adapter{
    .name = "loopback",
    .description = "a presence-loop plug at 0x278 (tests only)",
    .order = 90,
    .open = open_loopback,
};
const platform::AdapterRegistration registration(adapter);

}  // namespace
}  // namespace vx::test
