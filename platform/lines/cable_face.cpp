#include "platform/lines/cable_face.h"

#include "platform/lines/port_face.h"
#include "vxprog/idwriter.h"

namespace vx::platform {

std::unique_ptr<PortBackend> cable_face(std::unique_ptr<LineDriver> driver, std::uint16_t base) {
    std::vector<PortFace::Slot> slots;
    slots.push_back({base, std::move(driver)});
    return std::make_unique<PortFace>(std::move(slots));
}

std::unique_ptr<PortBackend> absent_face(std::string line, bool clip) {
    return cable_face(std::make_unique<AbsentLines>(std::vector<std::string>{std::move(line)}, clip));
}

std::unique_ptr<PortBackend> stopped(OpenStop stop, std::string& error, bool clip) {
    if (!stop.refused) return absent_face(std::move(stop.line), clip);
    error = std::move(stop.line);
    return nullptr;
}

}  // namespace vx::platform
