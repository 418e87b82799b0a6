#include "sim/faults.h"

#include <utility>

namespace vx::sim {

void ContactFaults::set_lines(bool powered, bool cs, bool sk, bool di) {
    if (unplugged_) return;
    powered_ = powered, cs_ = cs, sk_ = sk, di_ = di;
    chip_.set_lines(powered, cs, sk, di);
    check();
}

int ContactFaults::data_out() {
    if (unplugged_) return -1;
    const int level = chip_.data_out();
    check();
    return level;
}

// A write completes while the program looks at the chip (usually during its
// ready poll), so the count is looked at after every access.
void ContactFaults::check() {
    const unsigned long done = chip_.completed_writes();
    if (!unplugged_ && unplug_after_ > 0 && done >= static_cast<unsigned long>(unplug_after_)) {
        unplugged_ = true;
        chip_.set_lines(false, false, false, false);
        return;
    }
    if (!glitched_ && glitch_after_ > 0 && done >= static_cast<unsigned long>(glitch_after_)) {
        glitched_ = true;
        chip_.set_lines(false, cs_, sk_, di_);
        chip_.set_lines(powered_, cs_, sk_, di_);
    }
}

DataOutFaults::DataOutFaults(MicrowireChip* pager, int stuck, double flip_rate, std::uint32_t seed,
                             std::vector<unsigned long> misreads)
    : pager_(pager),
      stuck_(stuck),
      flip_below_(flip_rate >= 1.0 ? std::uint64_t{1} << 32
                                   : static_cast<std::uint64_t>(flip_rate * 4294967296.0)),
      generator_(seed),
      misreads_(std::move(misreads)) {}

void DataOutFaults::set_lines(bool powered, bool cs, bool sk, bool di) {
    if (pager_) pager_->set_lines(powered, cs, sk, di);
}

int DataOutFaults::data_out() {
    const int driven = pager_ ? pager_->data_out() : -1;
    int level = driven < 0 ? 1 : driven;  // the adapter's pull-up
    if (stuck_ >= 0) level = stuck_;
    if (driven >= 0 && !misreads_.empty()) {
        ++driven_;
        for (unsigned long n : misreads_)
            if (n == driven_) level ^= 1;
    }
    if (flip_below_ > 0 && generator_() < flip_below_) {
        level ^= 1;
        ++flips_;
    }
    return level;
}

}  // namespace vx::sim
