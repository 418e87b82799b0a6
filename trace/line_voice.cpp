#include "trace/line_voice.h"

#include <algorithm>
#include <cstdio>

#include "platform/voice.h"
#include "vxprog/idwriter.h"
#include "vxprog/opcodes.h"

namespace vx::platform {
namespace {

constexpr std::uint8_t probe_pattern = 0x55;

bool is_base(std::uint16_t port) {
    return std::find(std::begin(idwriter::bases), std::end(idwriter::bases), port) != std::end(idwriter::bases);
}

std::string hex(unsigned value, int digits) {
    char text[12];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

unsigned bits(const std::vector<bool>& from, std::size_t first, std::size_t count) {
    unsigned value = 0;
    for (std::size_t k = first; k < first + count; ++k) value = value << 1 | (from[k] ? 1u : 0u);
    return value;
}

const char* level(bool high) { return high ? "high" : "low"; }

}  // namespace

void LineVoice::on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (!follower_.following() && is_base(port)) {
        const auto before = data_.find(port);
        if (value == probe_pattern && (before == data_.end() || before->second != value)) echo_awaited_ = port;
        data_[port] = value;
    }
    follower_.out(port, value, t_us);
}

void LineVoice::on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) {
    if (!follower_.following()) {
        if (port == echo_awaited_ && port != 0) {
            echo_awaited_ = 0;
            say_at(Level::narrative, hex(port, 3) + ": wrote " + hex(probe_pattern, 2) + ", the data register reads " +
                                         hex(value, 2) +
                                         (value == probe_pattern ? ": a port is there" : ": no port latches it"));
        }
        // The loop's level with LOOP_OUT low, then with it high: the
        // probe's question.
        const auto base = static_cast<std::uint16_t>(port - idwriter::status_offset);
        if (is_base(base) && data_.count(base)) {
            const bool in = value & idwriter::loop_in;
            if (!(data_[base] & idwriter::loop_out)) {
                loop_low_[base] = in;
            } else if (const auto low = loop_low_.find(base); low != loop_low_.end()) {
                const bool answers = !low->second && in;
                say_at(Level::narrative, hex(base, 3) + ": LOOP_IN reads " + level(low->second) +
                                             " with LOOP_OUT low, " + level(in) + " with LOOP_OUT high" +
                                             (answers ? ": the ID writer answers" : ": no ID writer"));
                loop_low_.erase(low);
            }
        }
    }
    follower_.in(port, value, t_us);
}

void LineVoice::followed(std::uint16_t base, const LineLevels& lines, std::uint64_t) {
    say_at(Level::narrative, hex(base, 3) + ": the pager's supply on; CS " + level(lines.cs) + ", SK " +
                                 level(lines.sk) + ", DI " + level(lines.di));
}

void LineVoice::changed(char id, bool high, const LineLevels&, const LineLevels& lines, std::uint64_t) {
    if (id == VcdFile::cs_id) {
        if (high) {
            open_ = true;
            di_.clear();
            do_.clear();
        } else if (open_) {
            open_ = false;
            command_done(lines);
        }
        return;
    }
    // The chip takes DI at a rising SK; the program samples DO while SK is
    // high, so what it read stands at the falling edge.
    if (!open_ || id != VcdFile::sk_id) return;
    if (high)
        di_.push_back(lines.di);
    else
        do_.push_back(lines.do_);
}

void LineVoice::command_done(const LineLevels& lines) {
    if (!heard(Level::detail)) return;
    constexpr std::size_t command_bits = opcodes::command_bits;
    if (di_.empty()) {
        say(std::string("ready poll: DO ") + level(lines.do_) + (lines.do_ ? ", the chip is ready" : ", still busy"));
        return;
    }
    if (di_.size() < command_bits || !di_[0]) {
        say("CS high for " + std::to_string(di_.size()) + " clocks: no whole command");
        return;
    }
    const unsigned op = bits(di_, 1, 2), address = bits(di_, 3, 6);
    const std::string word = "word " + std::to_string(address);
    const bool data_written = di_.size() >= command_bits + 16;
    const std::string written = data_written ? " " + hex(bits(di_, command_bits, 16), 4) : " (no data)";
    switch (op) {
    case opcodes::op_read: {
        // do_[8] is the dummy bit, sampled with SK high from the last address bit.
        if (do_.size() < command_bits + 16) {
            say("READ " + word + ": cut short");
        } else if (do_[command_bits - 1]) {
            say("READ " + word + ": the dummy bit read 1, no chip");
        } else {
            say("READ " + word + ": " + hex(bits(do_, command_bits, 16), 4));
        }
        return;
    }
    case opcodes::op_write: say("WRITE " + word + written); return;
    case opcodes::op_erase: say("ERASE " + word); return;
    default: break;
    }
    switch (address & opcodes::addr_misc_mask) {
    case opcodes::addr_ewen: say("EWEN"); return;
    case opcodes::addr_ewds: say("EWDS"); return;
    case opcodes::addr_eral: say("ERAL"); return;
    default: say("WRAL" + written); return;
    }
}

}  // namespace vx::platform
