#include "sim/id_writer.h"

namespace vx::sim {

void IdWriter::data_written(std::uint8_t data) {
    if (chip_) chip_->set_lines((data & supply) == supply, data & cs, data & sk, data & di);
}

std::uint8_t IdWriter::status(std::uint8_t data) {
    std::uint8_t s = 0xFF;
    if (!(data & loop_out)) s &= static_cast<std::uint8_t>(~loop_in);
    // DO that nothing drives is pulled up.
    if (chip_ && chip_->data_out() == 0) s &= static_cast<std::uint8_t>(~data_out);
    return s;
}

}  // namespace vx::sim
