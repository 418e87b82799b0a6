#include "sim/parallel_port.h"

namespace vx::sim {

std::uint8_t ParallelPort::read(int reg) {
    switch (reg) {
    case 0:
        return data_;
    case 1:
        return device_ ? device_->status(data_) : 0xFF;
    default:
        return static_cast<std::uint8_t>(0xC0 | control_);
    }
}

void ParallelPort::write(int reg, std::uint8_t value) {
    if (reg == 0) {
        data_ = value;
        if (device_) device_->data_written(value);
    } else if (reg == 2) {
        control_ = value & 0x3F;
    }
    // The status register is read-only.
}

}  // namespace vx::sim
