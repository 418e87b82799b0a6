#include "trace/line_follower.h"

#include "vxprog/idwriter.h"

namespace vx::platform {
namespace {

constexpr std::uint16_t pic_mask_port = idwriter::pic_mask_port;
constexpr std::uint8_t di_bit = idwriter::di, cs_bit = idwriter::cs, sk_bit = idwriter::sk;
constexpr std::uint8_t supply_bits = idwriter::supply, do_bit = idwriter::data_out;

}  // namespace

void LineFollower::out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (!following_) {
        if (port == pic_mask_port || (value & supply_bits) != supply_bits) return;
        following_ = true;
        base_ = port;
        lines_.cs = value & cs_bit;
        lines_.sk = value & sk_bit;
        lines_.di = value & di_bit;
        const auto seen = do_before_.find(static_cast<std::uint16_t>(port + 1));
        lines_.do_ = seen == do_before_.end() ? true : seen->second;  // undriven DO reads high
        do_before_.clear();
        listener_.followed(base_, lines_, t_us);
        return;
    }
    if (port != base_) return;
    // One write may move several lines; each is told on its own, DI first
    // so that it stands before a rising SK, CS before SK so that a command
    // starts and ends around its clocks.
    LineLevels before = lines_;
    if (const bool di = value & di_bit; di != lines_.di) {
        lines_.di = di;
        line(VcdFile::di_id, di, before, t_us);
    }
    if (const bool cs = value & cs_bit; cs != lines_.cs) {
        lines_.cs = cs;
        line(VcdFile::cs_id, cs, before, t_us);
    }
    if (const bool sk = value & sk_bit; sk != lines_.sk) {
        lines_.sk = sk;
        line(VcdFile::sk_id, sk, before, t_us);
    }
}

void LineFollower::in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    const bool level = value & do_bit;
    if (!following_) {
        do_before_[port] = level;
        return;
    }
    if (port != base_ + 1 || level == lines_.do_) return;
    LineLevels before = lines_;
    lines_.do_ = level;
    line(VcdFile::do_id, level, before, t_us);
}

void LineFollower::line(char id, bool level, LineLevels& before, std::uint64_t t_us) {
    listener_.changed(id, level, before, lines_, t_us);
    before = lines_;
}

}  // namespace vx::platform
