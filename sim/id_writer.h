// The ID writer adapter: data bit 0 DI, bit 2 CS, bit 3 SK to the EEPROM; DO
// back on status bit 5 with a pull-up; a loop from data bit 1 to status bit 4
// that tells the adapter is there; data bits 4 and 5 together supply the pager.
#pragma once
#include "sim/microwire.h"
#include "sim/parallel_port.h"
#include "vxprog/idwriter.h"

namespace vx::sim {

class IdWriter final : public PortDevice {
public:
    static constexpr std::uint8_t di = idwriter::di, loop_out = idwriter::loop_out, cs = idwriter::cs;
    static constexpr std::uint8_t sk = idwriter::sk, supply = idwriter::supply;
    static constexpr std::uint8_t loop_in = idwriter::loop_in, data_out = idwriter::data_out;

    // chip: the pager's EEPROM on the adapter, or nullptr for no pager.
    explicit IdWriter(MicrowireChip* chip) : chip_(chip) {}

    void data_written(std::uint8_t data) override;
    std::uint8_t status(std::uint8_t data) override;

private:
    MicrowireChip* chip_;
};

}  // namespace vx::sim
