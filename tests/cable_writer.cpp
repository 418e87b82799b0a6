#include "tests/cable_writer.h"

#include "vxprog/idwriter.h"

namespace vx::test {

void CableWriter::wire(const platform::PinMap& map, const std::map<std::string, int>& pin_of) {
    by_pin_.clear();
    for (const platform::PinAssignment& p : map.pins) {
        const auto it = pin_of.find(p.line);
        by_pin_[it != pin_of.end() ? it->second : p.number] = p;
    }
}

void CableWriter::set_pins(std::uint64_t levels) {
    std::uint8_t lines = 0;
    for (const auto& [pin, p] : by_pin_)
        if (p.output() && (levels >> pin & 1)) lines |= p.mask;
    if (started_ && lines == lines_) return;
    started_ = true;
    if (!slipped_ && !sat_again_ && slip_ != Pin::none && changes_.size() >= slip_after_) {
        slipped_ = true;
        held_ = lines_;
    }
    if (slipped_ && slip_for_ && changes_.size() >= slip_after_ + slip_for_) {
        slipped_ = false;
        sat_again_ = true;
    }
    lines_ = lines;
    changes_.push_back({clock_.now_us(), lines});
    reach_chip();
}

void CableWriter::reach_chip() {
    if (!chip_ || unplugged) return;
    const bool off = slipped_ && (slip_ == Pin::gnd || slip_ == Pin::vcc);
    const bool powered = clip ? !off : (lines_ & idwriter::supply) == idwriter::supply;
    auto seen = [&](Pin pin, std::uint8_t mask) {
        return ((slipped_ && slip_ == pin ? held_ : lines_) & mask) != 0;
    };
    chip_->set_lines(powered, seen(Pin::cs, idwriter::cs), seen(Pin::sk, idwriter::sk), seen(Pin::di, idwriter::di));
}

bool CableWriter::level(int pin) {
    const auto it = by_pin_.find(pin);
    if (it == by_pin_.end() || it->second.output()) return pull_up;
    if (it->second.mask == idwriter::loop_in) return loop_open ? pull_up : (lines_ & idwriter::loop_out) != 0;
    do_samples_.push_back({clock_.now_us(), changes_.size()});
    if (slipped_ && slip_ == Pin::dout) return pull_up;
    if (chip_ && !unplugged) {
        const int driven = chip_->data_out();
        if (driven >= 0) return driven == 1;
    }
    return pull_up;
}

}  // namespace vx::test
