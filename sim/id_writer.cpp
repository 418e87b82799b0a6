#include "sim/id_writer.h"

namespace vx::sim {

using namespace idwriter;

void IdWriter::drive(std::uint8_t data) {
    data_ = data;
    if (chip_) chip_->set_lines((data & supply) == supply, data & cs, data & sk, data & di);
}

std::uint8_t IdWriter::low_inputs() {
    std::uint8_t low = 0;
    if (!(data_ & loop_out)) low |= loop_in;
    // DO that nothing drives is pulled up.
    if (chip_ && chip_->data_out() == 0) low |= data_out;
    return low;
}

void ClipPins::drive(std::uint8_t data) {
    if (chip_) chip_->set_lines(true, data & cs, data & sk, data & di);
}

std::uint8_t ClipPins::low_inputs() { return chip_ && chip_->data_out() == 0 ? data_out : 0; }

}  // namespace vx::sim
