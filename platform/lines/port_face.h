// The PC parallel port as the system sees it, in front of adapters that are
// not one: at each base a data latch (what was last written; every line low
// at start), a status register built from the input lines (bits that nothing
// drives read 1) and a control register that keeps its low six bits. Every
// other address reads 0xFF and ignores writes.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/lines/line_driver.h"
#include "platform/ports.h"

namespace vx::platform {

// One port's three registers, with a line driver behind them or nothing (a
// printer port with no ID writer on it).
class FacePort {
public:
    explicit FacePort(LineDriver* driver) : driver_(driver) {}

    std::uint8_t read(int reg);
    void write(int reg, std::uint8_t value);
    std::uint8_t data() const { return data_; }
    LineDriver* driver() const { return driver_; }

private:
    LineDriver* driver_;
    std::uint8_t data_ = 0;
    std::uint8_t control_ = 0;
};

class PortFace final : public PortBackend {
public:
    struct Slot {
        std::uint16_t base;
        std::unique_ptr<LineDriver> driver;  // nullptr: nothing on the port
    };
    explicit PortFace(std::vector<Slot> slots);

    std::uint8_t in(std::uint16_t address) override;
    void out(std::uint16_t address, std::uint8_t value) override;
    // A status read of a port whose driver samples later.
    bool in_later(std::uint16_t address) override;
    void answer_later(std::vector<LateAnswer>& answers) override;
    std::uint64_t at_lines_us() const override { return last_ ? last_->at_pins_us() : 0; }
    // The wait belongs to the driver of the port last reached.
    void wait_ms(Clock& clock, unsigned ms) override;
    void hold_ms(Clock& clock, unsigned ms) override;
    bool clip() const override;
    // Unless every port is lines of a device that could not be had (a port
    // with nothing on it is a port there).
    bool opened() const override;
    void settle() override;
    std::vector<std::string> diagnostics() const override;
    std::string device_at(std::uint16_t base) const override;
    std::vector<std::string> facts_at(std::uint16_t base) const override;

    // The port at base, or nullptr.
    FacePort* port_at(std::uint16_t base);

private:
    struct Entry {
        std::uint16_t base;
        std::unique_ptr<LineDriver> driver;
        std::unique_ptr<FacePort> port;
    };
    Entry* find(std::uint16_t address);

    std::vector<Entry> entries_;
    LineDriver* last_ = nullptr;
    std::vector<LineDriver*> later_;  // the driver of each read taken later, in order
    std::vector<LineDriver::LateSample> samples_;
};

}  // namespace vx::platform
