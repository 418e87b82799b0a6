#include "platform/ports.h"

namespace vx::platform {

std::uint64_t PortSpace::stamp() {
    const std::uint64_t t = backend_.at_lines_us();
    return t ? t : clock_.access_done_us();
}

void PortSpace::seen(bool in, std::uint16_t port, std::uint8_t value) {
    const std::uint64_t t = stamp();
    if (!pending_.empty()) {
        held_.push_back({in, port, value, t});
        return;
    }
    for (PortObserver* o : observers_) {
        if (in)
            o->on_in(port, value, t);
        else
            o->on_out(port, value, t);
    }
}

std::uint8_t PortSpace::in(std::uint16_t port) {
    clock_.port_access();
    const std::uint8_t value = port == pic_mask_port ? pic_mask_ : backend_.in(port);
    clock_.port_access_done();
    seen(true, port, value);
    return value;
}

void PortSpace::sample(std::uint16_t port, std::uint8_t mask, std::uint32_t& slot, std::uint32_t bit) {
    if (port == pic_mask_port || !backend_.in_later(port)) {
        if (in(port) & mask) slot |= bit;
        return;
    }
    // The access costs its bus cycle here, as a read at once would.
    clock_.port_access();
    clock_.port_access_done();
    pending_.push_back({held_.size(), mask, &slot, bit});
    held_.push_back({true, port, 0xFF, stamp()});
}

void PortSpace::samples_due() {
    if (pending_.empty()) return;
    answers_.clear();
    backend_.answer_later(answers_);
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        const Pending& p = pending_[k];
        // A backend that lost its device answers nothing: lines that nothing
        // drives read 1.
        const PortBackend::LateAnswer a = k < answers_.size() ? answers_[k] : PortBackend::LateAnswer{0xFF, 0};
        if (a.value & p.mask) *p.slot |= p.bit;
        Held& h = held_[p.held];
        h.value = a.value;
        if (a.t_us) h.t_us = a.t_us;
    }
    pending_.clear();
    for (const Held& h : held_)
        for (PortObserver* o : observers_) {
            if (h.in)
                o->on_in(h.port, h.value, h.t_us);
            else
                o->on_out(h.port, h.value, h.t_us);
        }
    held_.clear();
}

void PortSpace::out(std::uint16_t port, std::uint8_t value) {
    clock_.port_access();
    if (port == pic_mask_port)
        pic_mask_ = value;
    else
        backend_.out(port, value);
    clock_.port_access_done();
    seen(false, port, value);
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
