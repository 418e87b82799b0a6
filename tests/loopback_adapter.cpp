// A test-only adapter: a plug that loops the presence line back and has no
// pager, at 0x278. It enters the table exactly as a shipped adapter does,
// from its own file, and only the test binary links it.
#include "platform/adapter.h"
#include "platform/lines/port_face.h"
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

std::unique_ptr<platform::PortBackend> open_loopback(const platform::AdapterConfig&, platform::AdapterContext&,
                                                     std::string&) {
    std::vector<platform::PortFace::Slot> slots;
    slots.push_back({idwriter::bases[1], std::make_unique<LoopbackPlug>()});
    return std::make_unique<platform::PortFace>(std::move(slots));
}

const platform::AdapterRow row{
    "loopback",
    "a presence-loop plug at 0x278 (tests only)",
    90,
    {},
    [] { return std::make_unique<platform::AdapterConfig>(); },
    nullptr,
    open_loopback,
};
const platform::AdapterRegistration registration(row);

}  // namespace
}  // namespace vx::test
