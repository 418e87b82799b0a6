#include "trace/transaction_watch.h"

#include "vxprog/opcodes.h"

namespace vx::platform {
namespace {

// The lock check's CS-low lead-in; delays never end early, so a real one is
// never shorter.
constexpr std::uint64_t lead_in_us = 50'000;
constexpr unsigned read_word_19 = opcodes::command(opcodes::op_read, 19);
constexpr int command_bits = opcodes::command_bits;

}  // namespace

void TransactionWatch::reset(std::uint64_t t_us) {
    cs_low_since_ = t_us;
    open_ = false;
}

TransactionWatch::Verdict TransactionWatch::see(char id, const LineLevels& lines, std::uint64_t t_us) {
    if (id == VcdFile::cs_id) {
        if (!lines.cs) {
            cs_low_since_ = t_us;
            if (!open_) return Verdict::none;
            open_ = false;
            return Verdict::other;
        }
        if (t_us - cs_low_since_ < lead_in_us) return Verdict::none;
        open_ = true;
        bits_ = 0;
        command_ = 0;
        return Verdict::candidate;
    }
    // The chip takes DI at the rising edge of SK while CS is high.
    if (!open_ || id != VcdFile::sk_id || !lines.sk || !lines.cs) return Verdict::none;
    command_ = command_ << 1 | (lines.di ? 1u : 0u);
    if (++bits_ < command_bits) return Verdict::none;
    open_ = false;
    return command_ == read_word_19 ? Verdict::lock_check : Verdict::other;
}

}  // namespace vx::platform
