#include "platform/ports.h"

namespace vx::platform {

std::uint8_t PortSpace::in(std::uint16_t port) {
    clock_.port_access();
    const std::uint8_t value = port == pic_mask_port ? pic_mask_ : backend_.in(port);
    clock_.port_access_done();
    for (PortObserver* o : observers_) o->on_in(port, value, clock_.access_done_us());
    return value;
}

void PortSpace::out(std::uint16_t port, std::uint8_t value) {
    clock_.port_access();
    if (port == pic_mask_port)
        pic_mask_ = value;
    else
        backend_.out(port, value);
    clock_.port_access_done();
    for (PortObserver* o : observers_) o->on_out(port, value, clock_.access_done_us());
}

std::uint16_t PortSpace::in16(std::uint16_t port) {
    const std::uint8_t low = in(port);
    const std::uint8_t high = in(static_cast<std::uint16_t>(port + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

void PortSpace::out16(std::uint16_t port, std::uint16_t value) {
    out(port, static_cast<std::uint8_t>(value & 0xFF));
    out(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

}  // namespace vx::platform
