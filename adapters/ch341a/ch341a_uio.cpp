#include "adapters/ch341a/ch341a_uio.h"

#include <algorithm>

namespace vx::adapters::ch341a {

void UioPackets::add(std::uint8_t command) {
    if (in_packet_ == uio::commands_per_packet) {
        bytes_.push_back(uio::stream);
        bytes_.insert(bytes_.end(), uio::packet - 1, uio::end);
        in_packet_ = 0;
    }
    // After the stream byte and the commands before it; the end codes
    // after it stay.
    bytes_[bytes_.size() - uio::packet + 1 + in_packet_] = command;
    ++in_packet_;
}

void UioPackets::wait(std::uint64_t us) {
    while (us > 0) {
        const std::uint64_t n = std::min<std::uint64_t>(us, uio::longest_wait_us);
        add(static_cast<std::uint8_t>(uio::us | n));
        us -= n;
    }
}

void UioPackets::clear() {
    bytes_.clear();
    in_packet_ = uio::commands_per_packet;
    reads_ = 0;
}

}  // namespace vx::adapters::ch341a
