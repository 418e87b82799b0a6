// A PC parallel port: the data latch reads back what was written, the status
// register reads the connector's inputs (bits that nothing drives read 1), the
// control register keeps its low six bits.
#pragma once
#include <cstdint>

namespace vx::sim {

// What is plugged into the connector.
class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual void data_written(std::uint8_t data) = 0;
    // The status inputs for the data lines as they stand; undriven bits 1.
    virtual std::uint8_t status(std::uint8_t data) = 0;
};

class ParallelPort {
public:
    explicit ParallelPort(PortDevice* device) : device_(device) {}

    std::uint8_t read(int reg);
    void write(int reg, std::uint8_t value);
    std::uint8_t data() const { return data_; }

private:
    PortDevice* device_;  // nullptr: a printer port with nothing attached
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
};

}  // namespace vx::sim
