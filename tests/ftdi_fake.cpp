#include "tests/ftdi_fake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vx::test {
namespace {

using adapters::ftdi::Failure;
using adapters::ftdi::Result;

std::string hex(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

// As libftdi reads them: bus and device in decimal, IDs and the index with
// strtoul's base 0.
unsigned long num(const std::string& t, int base = 0) { return std::strtoul(t.c_str(), nullptr, base); }

}  // namespace

std::uint64_t FakeFtdi::transfer(unsigned long& kind) {
    ++transfers;
    ++kind;
    jitter_seed = jitter_seed * 1664525u + 1013904223u;
    host_.advance_us(transfer_us + (jitter_seed >> 16) % (transfer_us / 4 + 1));
    return host_.now_us();
}

bool FakeFtdi::gone(const char* what) {
    if (refuse == what) {
        error_ = refuse_text;
        log.push_back(std::string(what) + " = refused");
        return true;
    }
    if (!gone_) return false;
    error_ = std::string(what) + " failed";
    log.push_back(std::string(what) + " = gone");
    return true;
}

double FakeFtdi::tick_us() const { return 1e6 / (4.0 * rate_) / clock_speed; }

std::uint8_t FakeFtdi::pins() {
    std::uint8_t p = latch_ | static_cast<std::uint8_t>(~outputs_);
    if (!writer) return p;
    for (int pin = 0; pin < 8; ++pin)
        if (!(outputs_ >> pin & 1) && !writer->level(pin)) p &= static_cast<std::uint8_t>(~(1u << pin));
    return p;
}

void FakeFtdi::run_to(std::uint64_t t) {
    while (!pending_.empty() && pending_.front().t_us <= t) {
        const Timed b = pending_.front();
        pending_.pop_front();
        chip_.set(b.t_us);
        answers_.push_back({b.t_us, pins()});
        if (answers_.size() > answer_room)
            misuse.push_back("the chip's answers were not read in time: more than " + std::to_string(answer_room) +
                             " waiting, and a real chip stops taking bytes");
        latch_ = b.byte;
        if (writer) writer->set_pins(latch_ & outputs_);
    }
    chip_.set(std::max<std::uint64_t>(chip_.now_us(), t));
}

Result FakeFtdi::list(std::vector<adapters::ftdi::Device>& out) {
    log.push_back("list");
    if (!list_result) return list_result;
    for (const Entry& e : devices) out.push_back(e.device);
    return {};
}

Result FakeFtdi::open(const std::string& d, int channel) {
    log.push_back("open " + d + " " + std::string(1, static_cast<char>('A' + channel)));
    std::vector<std::string> f;
    for (std::size_t from = 2;;) {
        const std::size_t at = d.find(d[0] == 'd' ? '/' : ':', from);
        f.push_back(d.substr(from, at - from));
        if (at == std::string::npos || (d[0] == 's' && f.size() == 2)) {
            if (at != std::string::npos) f.push_back(d.substr(at + 1));
            break;
        }
        from = at + 1;
    }
    int index = d[0] == 'i' && f.size() == 3 ? static_cast<int>(num(f[2])) : 0;
    for (std::size_t k = 0; k < devices.size(); ++k) {
        const adapters::ftdi::Device& dev = devices[k].device;
        const bool match = d[0] == 'd' ? dev.bus == static_cast<int>(num(f[0], 10)) && dev.address == static_cast<int>(num(f[1], 10))
                                       : dev.vid == num(f[0]) && dev.pid == num(f[1]) &&
                                             (d[0] != 's' || (f.size() == 3 && dev.serial == f[2]));
        if (!match || index-- > 0) continue;
        if (devices[k].open_failure != Failure::none) return {devices[k].open_failure, devices[k].open_text};
        open_ = static_cast<int>(k);
        if (!devices[k].has_writer) writer = nullptr;
        return {};
    }
    return {Failure::not_found, "device not found"};
}

adapters::ftdi::Device FakeFtdi::opened() { return devices[static_cast<std::size_t>(open_)].device; }

int FakeFtdi::set_latency_timer(unsigned char ms) {
    if (gone("latency")) return -1;
    transfer(control_transfers);
    latency_us_ = std::uint64_t{ms} * 1000;
    log.push_back("latency " + std::to_string(ms));
    return 0;
}

int FakeFtdi::set_bitmode(std::uint8_t outputs, std::uint8_t mode) {
    if (gone("bitmode")) return -1;
    run_to(transfer(control_transfers));
    log.push_back("bitmode " + hex(outputs) + " " + hex(mode));
    syncbb_ = mode == adapters::ftdi::bitmode_syncbb;
    if (syncbb_ && outputs_ == 0) latch_ = latch_at_start;
    outputs_ = syncbb_ ? outputs : 0;
    last_tick_us_ = static_cast<double>(chip_.now_us());
    if (writer) writer->set_pins(latch_ & outputs_);
    return 0;
}

int FakeFtdi::set_baudrate(int rate) {
    if (gone("baudrate")) return -1;
    run_to(transfer(control_transfers));
    rate_ = rate;
    log.push_back("baudrate " + std::to_string(rate));
    return 0;
}

int FakeFtdi::write(const std::uint8_t* bytes, int count) {
    if (gone_at_write >= 0 && writes_++ == gone_at_write) {
        run_to(host_.now_us());
        gone_ = true;
        // The pins die with the cable: the pager loses its supply.
        if (writer) writer->set_pins(0);
    }
    if (gone("write")) return -1;
    if (!syncbb_) misuse.push_back("a write outside synchronous bit-bang mode goes out on the UART");
    for (int from = 0; from < count; from += 4096) {
        const std::uint64_t arrival = transfer(write_transfers);
        run_to(arrival);
        double t = std::max(static_cast<double>(arrival), last_tick_us_ + tick_us());
        for (int k = from; k < std::min(count, from + 4096); ++k) {
            pending_.push_back({static_cast<std::uint64_t>(t), bytes[k]});
            last_tick_us_ = t;
            t += tick_us();
        }
    }
    log.push_back("write " + std::to_string(count));
    return count;
}

int FakeFtdi::read(std::uint8_t* bytes, int count) {
    if (gone("read")) return -1;
    const std::size_t packet = static_cast<std::size_t>(adapters::ftdi::packet_data(chip()));
    int got = 0;
    while (got < count) {
        // The chip answers the read at once when a packet's worth waits or
        // the latency timer has run out; else when either comes true.
        std::uint64_t s = host_.now_us();
        run_to(s);
        if (answers_.size() < packet && s < last_send_us_ + latency_us_) {
            std::uint64_t fill = ~std::uint64_t{0};
            const std::size_t missing = packet - answers_.size();
            if (pending_.size() >= missing) fill = pending_[missing - 1].t_us;
            s = std::min(fill, last_send_us_ + latency_us_);
            run_to(s);
            host_.delay_until_us(s);
        }
        last_send_us_ = s;
        transfer(read_transfers);
        if (mute) break;
        int sent = 0;
        while (!answers_.empty() && got < count) {
            bytes[got++] = answers_.front().byte;
            answers_.pop_front();
            ++sent;
        }
        if (sent == 0) break;  // a packet of status bytes only
    }
    log.push_back("read " + std::to_string(count) + " = " + std::to_string(got));
    return got;
}

int FakeFtdi::read_pins(std::uint8_t& p) {
    if (gone("read_pins")) return -1;
    const std::uint64_t at = transfer(control_transfers);
    run_to(at);
    p = pins();
    samples_us.push_back(at);
    log.push_back("read_pins = " + hex(p));
    return 0;
}

void FakeFtdi::close() {
    log.push_back("close");
    if (syncbb_ && !gone_) misuse.push_back("closed while still in bit-bang mode");
    if (!answers_.empty() || !pending_.empty())
        misuse.push_back("closed with " + std::to_string(answers_.size() + pending_.size()) + " answers not read");
    open_ = -1;
}

}  // namespace vx::test
