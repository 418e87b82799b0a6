#include "sim/eeprom93c46.h"

#include <utility>

#include "vxprog/opcodes.h"

namespace vx::sim {

namespace {


Words erased() {
    Words w;
    w.fill(0xFFFF);
    return w;
}

}  // namespace

const char* fault_kind_name(ProtocolFault::Kind kind) {
    switch (kind) {
    case ProtocolFault::Kind::cut_short: return "cut short";
    case ProtocolFault::Kind::write_disabled: return "write disabled";
    case ProtocolFault::Kind::busy: return "busy";
    case ProtocolFault::Kind::extra_clock: return "extra clock";
    case ProtocolFault::Kind::setup: return "setup time";
    }
    return "?";
}

Eeprom93C46::Eeprom93C46(platform::Clock& clock, unsigned twp_us, WordStore* store)
    : Eeprom93C46(clock, twp_us, erased(), store) {}

Eeprom93C46::Eeprom93C46(platform::Clock& clock, unsigned twp_us, const Words& words, WordStore* store)
    : clock_(clock), twp_us_(twp_us), store_(store), words_(words) {}

void Eeprom93C46::fault(ProtocolFault::Kind kind, std::string what) {
    faults_.push_back({kind, clock_.now_us(), std::move(what)});
}

std::string Eeprom93C46::op_name(Op op, int address) {
    switch (op) {
    case Op::write: return "WRITE of word " + std::to_string(address);
    case Op::erase: return "ERASE of word " + std::to_string(address);
    case Op::eral: return "ERAL";
    case Op::wral: return "WRAL";
    case Op::none: break;
    }
    return "command";
}

// The cycle runs on its own; whoever looks at the chip first after its end
// sees it finished.
void Eeprom93C46::settle() {
    if (!cycling_ || cycle_failed_ || clock_.now_us() < cycle_end_us_) return;
    Words next = words_;
    switch (cycle_op_) {
    case Op::write: next[static_cast<std::size_t>(cycle_address_)] = cycle_data_; break;
    case Op::erase: next[static_cast<std::size_t>(cycle_address_)] = 0xFFFF; break;
    case Op::eral: next.fill(0xFFFF); break;
    case Op::wral: next.fill(cycle_data_); break;
    case Op::none: break;
    }
    if (store_ && !store_->store(next)) {
        // The cells keep their old content and the chip stays busy until CS
        // falls, as a cell that does not take its charge would leave it.
        cycle_failed_ = true;
        ++failed_writes_;
        return;
    }
    words_ = next;
    cycling_ = false;
    ++completed_writes_;
}

void Eeprom93C46::power_up() {
    powered_ = true;
    write_enabled_ = false;
    phase_ = Phase::idle;
    op_ = Op::none;
    out_ = -1;
    show_status_ = false;
}

// The command in progress and a write cycle in progress are lost; the cell
// being written keeps its old word.
void Eeprom93C46::power_down() {
    powered_ = false;
    write_enabled_ = false;
    phase_ = Phase::idle;
    op_ = Op::none;
    out_ = -1;
    cycling_ = false;
    cycle_failed_ = false;
    show_status_ = false;
}

void Eeprom93C46::set_lines(bool powered, bool cs, bool sk, bool di) {
    settle();
    if (!powered || !powered_) {
        if (!powered && powered_) power_down();
        if (powered && !powered_) power_up();
        // Lines that stand when the supply comes are levels, not edges.
        cs_ = cs;
        sk_ = sk;
        di_ = di;
        return;
    }
    // The chip needs CS settled around every SK edge and DI settled before
    // the rising one.
    const bool cs_moved = cs != cs_, sk_moved = sk != sk_, sk_rises = sk && !sk_, di_moved = di != di_;
    if (cs_moved && sk_moved)
        fault(ProtocolFault::Kind::setup, "CS and SK changed together");
    else if (cs && sk_rises && di_moved)
        fault(ProtocolFault::Kind::setup, "DI changed together with the rising SK edge");

    if (cs_moved) {
        cs_ = cs;
        if (cs)
            cs_rose();
        else
            cs_fell();
    }
    di_ = di;
    if (sk_rises && cs_) sk_rose(di);
    sk_ = sk;
}

void Eeprom93C46::cs_rose() {
    cs_rose_us_ = clock_.now_us();
    phase_ = Phase::idle;
    op_ = Op::none;
    bits_ = 0;
    out_ = -1;
    extra_flagged_ = false;
}

void Eeprom93C46::cs_fell() {
    // A cycle whose result could not be stored ends here, its cell unchanged.
    if (cycling_ && cycle_failed_) {
        cycling_ = false;
        cycle_failed_ = false;
    }
    switch (phase_) {
    case Phase::command:
        fault(ProtocolFault::Kind::cut_short,
              "CS fell after " + std::to_string(bits_ + 1) + " of the 9 command bits");
        break;
    case Phase::data:
        fault(ProtocolFault::Kind::cut_short, op_name(op_, address_) + " cut short: CS fell after " +
                                                  std::to_string(bits_) + " of its 16 data bits");
        break;
    case Phase::done:
        if (op_ == Op::none) break;
        if (!write_enabled_) {
            fault(ProtocolFault::Kind::write_disabled, op_name(op_, address_) + " ignored: writing is disabled");
            break;
        }
        // The falling CS starts the self-timed cycle.
        cycling_ = true;
        cycle_end_us_ = clock_.now_us() + twp_us_;
        cycle_op_ = op_;
        cycle_address_ = address_;
        cycle_data_ = data_;
        show_status_ = true;
        break;
    case Phase::idle:
    case Phase::read:  // reading may stop at any bit
    case Phase::ignore:
        break;
    }
    phase_ = Phase::idle;
    op_ = Op::none;
    out_ = -1;
}

void Eeprom93C46::sk_rose(bool di) {
    if (cycling_ && phase_ == Phase::idle) {
        if (di) {
            fault(ProtocolFault::Kind::busy, "start bit during a write cycle: the command is ignored");
            phase_ = Phase::ignore;
        }
        return;
    }
    switch (phase_) {
    case Phase::idle:
        if (!di) return;  // a leading zero
        phase_ = Phase::command;
        bits_ = 0;
        shift_ = 0;
        show_status_ = false;
        return;
    case Phase::command:
        shift_ = static_cast<std::uint16_t>(shift_ << 1 | di);
        if (++bits_ == 8) decode();
        return;
    case Phase::data:
        shift_ = static_cast<std::uint16_t>(shift_ << 1 | di);
        if (++bits_ == 16) {
            data_ = shift_;
            phase_ = Phase::done;
        }
        return;
    case Phase::read:
        // Sequential read: after D0 the next word follows without a dummy bit.
        if (read_bit_ == 16) {
            read_address_ = (read_address_ + 1) % word_count;
            read_bit_ = 0;
        }
        drive(words_[static_cast<std::size_t>(read_address_)] >> (15 - read_bit_) & 1);
        ++read_bit_;
        return;
    case Phase::done:
        if (!extra_flagged_)
            fault(ProtocolFault::Kind::extra_clock,
                  "SK rose after the last bit of " + (op_ == Op::none ? std::string("EWEN/EWDS") : op_name(op_, address_)));
        extra_flagged_ = true;
        return;
    case Phase::ignore:
        return;
    }
}

void Eeprom93C46::decode() {
    const unsigned opcode = shift_ >> 6 & 3;
    const int address = shift_ & 0x3F;
    bits_ = 0;
    shift_ = 0;
    address_ = address;
    switch (opcode) {
    case opcodes::op_read:
        drive(0);  // the dummy bit
        phase_ = Phase::read;
        read_address_ = address;
        read_bit_ = 0;
        return;
    case opcodes::op_write:
        op_ = Op::write;
        phase_ = Phase::data;
        return;
    case opcodes::op_erase:
        op_ = Op::erase;
        phase_ = Phase::done;
        return;
    case opcodes::op_misc:
        break;
    }
    switch (static_cast<unsigned>(address) & opcodes::addr_misc_mask) {
    case opcodes::addr_ewen: write_enabled_ = true; phase_ = Phase::done; return;
    case opcodes::addr_ewds: write_enabled_ = false; phase_ = Phase::done; return;
    case opcodes::addr_eral: op_ = Op::eral; phase_ = Phase::done; return;
    case opcodes::addr_wral: op_ = Op::wral; phase_ = Phase::data; return;
    }
}

int Eeprom93C46::data_out() {
    settle();
    if (!powered_ || !cs_) return -1;
    // Until the status is valid DO floats, and reads its pull-up.
    if (show_status_) return clock_.now_us() < cs_rose_us_ + status_valid_us ? -1 : cycling_ ? 0 : 1;
    if (phase_ == Phase::read) return clock_.now_us() < out_edge_us_ + output_delay_us ? out_before_ : out_;
    return -1;
}

// Called on the rising edge itself; before the edge DO was driven only in
// the read phase.
void Eeprom93C46::drive(int level) {
    out_before_ = phase_ == Phase::read ? data_out() : -1;
    out_ = level;
    out_edge_us_ = clock_.now_us();
}

std::uint16_t Eeprom93C46::word(int n) {
    settle();
    return words_.at(static_cast<std::size_t>(n));
}

const Words& Eeprom93C46::words() {
    settle();
    return words_;
}

void Eeprom93C46::set_word(int n, std::uint16_t value) { words_.at(static_cast<std::size_t>(n)) = value; }

bool Eeprom93C46::write_enabled() { return write_enabled_; }

bool Eeprom93C46::busy() {
    settle();
    return cycling_;
}

unsigned long Eeprom93C46::completed_writes() {
    settle();
    return completed_writes_;
}

}  // namespace vx::sim
