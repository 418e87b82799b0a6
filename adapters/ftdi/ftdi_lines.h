// The ID writer's lines on the eight pins of an FTDI chip in synchronous
// bit-bang mode. The chip takes the bytes of a USB transfer one per tick
// of its bit-bang clock, drives each on the pins and sends back for each
// the pins as they were before it.
//
// Timing: each line change goes out in a transfer of its own; a wait is
// timed on the host from the moment that transfer completed, which is when
// the byte reached the chip, plus a tick of the chip's bit-bang clock. A status read is a read of the pins made
// after that wait, never the answer to the last change, which is the pins
// from before it. The answers are drained whenever a packet's worth is
// waiting in the chip, so that reading them costs no latency-timer wait.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_link.h"
#include "platform/lines/line_driver.h"
#include "platform/lines/pin_map.h"

namespace vx::adapters::ftdi {

// libftdi multiplies a bit-bang rate by 4: the chip's clock runs at 250 kBd.
inline constexpr int bitbang_rate = 62500;
// The longest a byte takes to reach the pins once the chip has it: a tick
// of 4 us at 250 kBd, taken twice over for the parts whose bit-bang clock
// is slower than their baud clock.
inline constexpr unsigned byte_us = 8;

class FtdiLines final : public platform::LineDriver {
public:
    // link: open, in synchronous bit-bang mode, with its first byte (every
    // line low) sent and its answer not yet read. name: the cable as
    // cable_name() gives it (and its channel), for the diagnostics. pins:
    // numbers 0 to 7.
    FtdiLines(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins, platform::Clock& clock);
    // Reads the answers still due, leaves bit-bang mode and closes the
    // device, which gives it back to the serial driver.
    ~FtdiLines() override;
    FtdiLines(const FtdiLines&) = delete;
    FtdiLines& operator=(const FtdiLines&) = delete;

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    void wait_ms(platform::Clock& clock, unsigned ms) override { wait_us(clock, ms * 1000); }
    void wait_us(platform::Clock& clock, unsigned us) override;
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device() const override { return name_; }

private:
    void drain();
    void fail(const char* what);

    std::unique_ptr<Link> link_;
    std::string name_;
    std::vector<platform::PinAssignment> pins_;
    platform::Clock& clock_;
    int packet_;
    std::uint8_t last_ = 0;         // the last byte sent
    std::uint64_t pins_at_us_ = 0;  // when the last change sent is on the pins
    long due_ = 1;                  // answers not yet read (the first byte's)
    bool failed_ = false;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::adapters::ftdi
