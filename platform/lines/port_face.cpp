#include "platform/lines/port_face.h"

#include <algorithm>

#include "vxprog/idwriter.h"

namespace vx::platform {

std::uint8_t FacePort::read(int reg) {
    switch (reg) {
    case idwriter::data_offset:
        return data_;
    case idwriter::status_offset:
        return driver_ ? static_cast<std::uint8_t>(0xFF & ~driver_->low_inputs()) : 0xFF;
    default:
        return static_cast<std::uint8_t>(0xC0 | control_);
    }
}

void FacePort::write(int reg, std::uint8_t value) {
    if (reg == idwriter::data_offset) {
        data_ = value;
        if (driver_) driver_->drive(value);
    } else if (reg == idwriter::control_offset) {
        control_ = value & 0x3F;
    }
    // The status register is read-only.
}

PortFace::PortFace(std::vector<Slot> slots) {
    for (Slot& s : slots) {
        Entry e{s.base, std::move(s.driver), nullptr};
        e.port = std::make_unique<FacePort>(e.driver.get());
        entries_.push_back(std::move(e));
    }
}

PortFace::Entry* PortFace::find(std::uint16_t address) {
    for (Entry& e : entries_)
        if (address >= e.base && address <= e.base + 2) return &e;
    return nullptr;
}

FacePort* PortFace::port_at(std::uint16_t base) {
    for (Entry& e : entries_)
        if (e.base == base) return e.port.get();
    return nullptr;
}

std::uint8_t PortFace::in(std::uint16_t address) {
    Entry* e = find(address);
    if (!e) return 0xFF;
    if (e->driver) last_ = e->driver.get();
    return e->port->read(address - e->base);
}

void PortFace::out(std::uint16_t address, std::uint8_t value) {
    Entry* e = find(address);
    if (!e) return;
    if (e->driver) last_ = e->driver.get();
    e->port->write(address - e->base, value);
}

bool PortFace::in_later(std::uint16_t address) {
    Entry* e = find(address);
    if (!e || !e->driver || address - e->base != idwriter::status_offset || !e->driver->sample_later()) return false;
    last_ = e->driver.get();
    later_.push_back(e->driver.get());
    return true;
}

void PortFace::answer_later(std::vector<LateAnswer>& answers) {
    // Each driver answers its own in order; the reads are put back in the
    // order they were taken across drivers.
    std::vector<std::pair<LineDriver*, std::size_t>> next;
    samples_.clear();
    for (LineDriver* d : later_) {
        if (std::any_of(next.begin(), next.end(), [&](const auto& n) { return n.first == d; })) continue;
        next.push_back({d, samples_.size()});
        d->samples_due(samples_);
    }
    for (LineDriver* d : later_) {
        auto& n = *std::find_if(next.begin(), next.end(), [&](const auto& x) { return x.first == d; });
        const LineDriver::LateSample s = n.second < samples_.size() ? samples_[n.second++] : LineDriver::LateSample{0, 0};
        answers.push_back({static_cast<std::uint8_t>(0xFF & ~s.low), s.t_us});
    }
    later_.clear();
}

void PortFace::wait_ms(Clock& clock, unsigned ms) {
    if (last_)
        last_->wait_ms(clock, ms);
    else
        clock.delay_ms(ms);
}

void PortFace::hold_ms(Clock& clock, unsigned ms) {
    if (last_)
        last_->hold_ms(clock, ms);
    else
        clock.delay_ms(ms);
}

bool PortFace::clip() const {
    for (const Entry& e : entries_)
        if (e.driver && e.driver->clip()) return true;
    return false;
}

bool PortFace::opened() const {
    for (const Entry& e : entries_)
        if (!e.driver || e.driver->present()) return true;
    return false;
}

void PortFace::settle() {
    for (Entry& e : entries_)
        if (e.driver) e.driver->settle();
}

std::string PortFace::device_at(std::uint16_t base) const {
    for (const Entry& e : entries_)
        if (e.base == base && e.driver) return e.driver->device();
    return {};
}

std::vector<std::string> PortFace::facts_at(std::uint16_t base) const {
    for (const Entry& e : entries_)
        if (e.base == base && e.driver) return e.driver->facts();
    return {};
}

std::vector<std::string> PortFace::diagnostics() const {
    std::vector<std::string> notes;
    for (const Entry& e : entries_)
        if (e.driver)
            for (std::string& l : e.driver->diagnostics()) notes.push_back(std::move(l));
    return notes;
}

}  // namespace vx::platform
