/*
 * Plays the board against time given by the host. A bulk write is cut into packets, whose bytes
 * become commands with a due time in one queue; running the queue up to a given time moves the
 * pins and collects the bytes read, which a bulk read then hands out. A count of promised but
 * unsent bytes links the two directions: writing raises it, reading lowers it, and a write that
 * would exceed the buffer times out. Transfers end with status -1 when refused, -2 on timeout and
 * -3 once the board is unplugged.
 */
#include "sim/ch341a/ch341a_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx::sim::ch341a {
namespace {

constexpr std::uint8_t uio_stream = 0xAB, stm_end = 0x20;
constexpr std::size_t packet_size = 32;

enum : std::uint8_t { get_status = 0x00, clear_feature = 0x01, set_address = 0x05, get_descriptor = 0x06,
                      get_configuration = 0x08, set_configuration = 0x09, get_interface = 0x0A, set_interface = 0x0B };

}  // namespace

Board::Board(BoardOptions options) : opt_(options), seed_(opt_.jitter_seed) {}

// The delay comes from the generator's upper bits, as the low bits of such a generator repeat
// after short periods. With transfer_us at 1000 the remainder is 0 to 250, so a transfer costs
// 1000 to 1250 us. The same seed and sequence of transfers give the same times.
std::uint64_t Board::cost() {
    ++transfers;
    if (opt_.transfer_us == 0) return 0;
    seed_ = seed_ * 1664525u + 1013904223u;
    return opt_.transfer_us + (seed_ >> 16) % (opt_.transfer_us / 4 + 1);
}

// An empty result means that there is no such descriptor, which control() turns into status -1.
// 16-bit fields go low byte first: 0x5512 becomes 0x12, 0x55.
std::vector<std::uint8_t> Board::descriptor(std::uint8_t type, std::uint8_t index) const {
    auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
    auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8 & 0xFF); };
    switch (type) {
    case 1:  // device: USB 1.1, vendor class, no serial number
        return {18, 1, 0x10, 0x01, 0xFF, 0, 0, 8, lo(vendor), hi(vendor), lo(opt_.pid), hi(opt_.pid),
                lo(opt_.bcd_device), hi(opt_.bcd_device), 0, 2, 0, 1};
    case 2:  // one interface: bulk IN 0x82, bulk OUT 0x02, interrupt IN 0x81
        // The total length 39 is 9 + 9 + 3 * 7 bytes. Adding or removing an endpoint changes it,
        // and the endpoint count of 3 in the interface descriptor.
        return {9, 2, 39, 0, 1, 1, 0, 0x80, 49,
                9, 4, 0, 0, 3, 0xFF, 0x01, 0x02, 0,
                7, 5, 0x82, 2, 32, 0, 0,
                7, 5, 0x02, 2, 32, 0, 0,
                7, 5, 0x81, 3, 8, 0, 1};
    case 3:
        if (index == 0) return {4, 3, 0x09, 0x04};
        // Index 2 is the product string that the device descriptor names; the two must change
        // together.
        if (index == 2) return usb_string_descriptor(opt_.pid == ch340_pid ? "USB Serial" : "USB2.0-Ser!");
        return {};
    default:
        return {};
    }
}

Board::Transfer Board::control(const UsbSetup& s, const std::vector<std::uint8_t>&, std::uint64_t t_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    x.done_us = t_us + cost();
    run_to(x.done_us);
    auto answer = [&](std::vector<std::uint8_t> bytes) {
        // A host often asks for the first 9 bytes of the configuration to learn its total length,
        // so a long answer is cut to what was asked. A short one is not padded.
        if (bytes.size() > s.length) bytes.resize(s.length);
        x.data = std::move(bytes);
    };
    if ((s.request_type & 0x60) == 0x40 && opt_.pid != programmer_pid) {
        // The serial modes answer the kernel's ch341 driver: its version
        // (0x5F) and register reads (0x95) get bytes, its writes are
        // taken. Nothing of the UART runs here.
        if (s.request_type & 0x80) answer(std::vector<std::uint8_t>(s.length, s.request == 0x5F ? 0x30 : 0x00));
        return x;
    }
    // Bits 6-5 hold the request's type, zero for a standard one. Vendor requests in programmer
    // mode end here too, recorded and refused.
    if ((s.request_type & 0x60) != 0) {
        char text[80];
        std::snprintf(text, sizeof text, "a vendor request the model does not run: 0x%02x/0x%02x", s.request_type,
                      s.request);
        misuse.push_back(text);
        x.status = -1;
        return x;
    }
    switch (s.request) {
    case get_descriptor: {
        // The high byte of value is the descriptor's type and the low byte its index: 0x0302 asks
        // for string 2.
        std::vector<std::uint8_t> d = descriptor(static_cast<std::uint8_t>(s.value >> 8), static_cast<std::uint8_t>(s.value));
        if (d.empty()) x.status = -1;
        answer(std::move(d));
        return x;
    }
    case get_configuration: answer({1}); return x;
    case get_interface: answer({0}); return x;
    case get_status: answer({0, 0}); return x;
    // Accepted without storing anything, so get_configuration answers 1 whatever was set.
    case set_configuration:
    case set_interface:
    case clear_feature:
    case set_address: return x;
    default: x.status = -1; return x;
    }
}

void Board::put_pins() {
    // The mask makes an input look the same as an output driven low. Once the board is gone all
    // lines read 0, whatever the latch still holds.
    if (on_pins) on_pins(gone_ ? 0 : static_cast<std::uint8_t>(latch_ & dir_), pins_clock_.t_);
}

void Board::execute(const Command& c) {
    // Due times can be fractions, but the pins' clock counts whole microseconds. The maximum keeps
    // it from stepping back when run_to() has already moved it further.
    pins_clock_.t_ = std::max(pins_clock_.t_, static_cast<std::uint64_t>(std::floor(c.at_us)));
    ++commands;
    switch (c.code & 0xC0) {
    case 0x80:
        latch_ = c.code & 0x3F;
        put_pins();
        break;
    case 0x40:
        dir_ = c.code & 0x3F;
        put_pins();
        break;
    default: {  // a read; the waits are not queued as commands
        std::uint8_t v = 0;
        for (int pin = 0; pin < 8; ++pin) {
            // An output reads back its latch, and an input without read_pin reads high. With D0 to
            // D5 as outputs, the latch at 0x01, D6 low and D7 high, the byte is 0x81.
            const bool out = pin < 6 && (dir_ >> pin & 1);
            const bool level = out ? (latch_ >> pin & 1) : (read_pin ? read_pin(pin) : true);
            if (level) v |= static_cast<std::uint8_t>(1u << pin);
        }
        ++reads;
        if (read_log) read_log->push_back(pins_clock_.t_);
        results_.push_back({c.at_us, v});
        break;
    }
    }
}

void Board::run_to(std::uint64_t t_us) {
    // Looking at the front is enough, since packets are queued back to back and so in time order.
    // The command is copied out before the pop, which destroys the queued one.
    while (!due_.empty() && !gone_ && due_.front().at_us <= static_cast<double>(t_us)) {
        const Command c = due_.front();
        due_.pop_front();
        execute(c);
    }
    // Time at the pins also passes when no command is due, but stops at the unplugging.
    if (!gone_) pins_clock_.t_ = std::max(pins_clock_.t_, t_us);
}

bool Board::schedule(const std::uint8_t* p, std::size_t size, double start) {
    ++packets;
    if (size == 0 || p[0] != uio_stream) {
        char text[80];
        std::snprintf(text, sizeof text, "a packet of %zu bytes that begins 0x%02x, not the UIO stream", size,
                      size ? p[0] : 0);
        misuse.push_back(text);
        return false;
    }
    // From a start at 100, the bytes AB 81 C2 00 20 set the outputs at 100, wait 2 us and read at
    // 102, at nominal speed. At delay_speed 1.05 the read falls at about 101.9.
    double t = start;
    bool ended = false;
    for (std::size_t k = 1; k < size && !ended; ++k) {
        const std::uint8_t c = p[k];
        if (c == stm_end) {
            ended = true;
        } else if ((c & 0xC0) == 0xC0) {
            t += (c & 0x3F) / opt_.delay_speed;
        } else if ((c & 0xC0) == 0 && c != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "a UIO command 0x%02x the chip does not document", c);
            misuse.push_back(text);
        } else {
            due_.push_back({t, c});
            // Room is reserved when the read is queued, not when it runs, so later packets see the
            // bytes still to come.
            if (c == 0) ++reserved_;
        }
    }
    if (!ended) misuse.push_back("a UIO packet without its end (0x20)");
    last_start_ = start;
    busy_until_ = t;
    return true;
}

Board::Transfer Board::bulk_out(const std::uint8_t* bytes, std::size_t count, std::uint64_t t_us,
                                std::uint64_t timeout_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    const std::uint64_t c = cost();
    double accepted_at = static_cast<double>(t_us);
    for (std::size_t from = 0; from < count; from += packet_size) {
        const std::size_t size = std::min(packet_size, count - from);
        std::size_t reads = 0;
        // Counts as schedule() will: past the header and up to the end byte. The two must agree,
        // or the room checked here differs from the room reserved there.
        for (std::size_t k = 1; k < size && bytes[from + k] != stm_end; ++k)
            if (bytes[from + k] == 0) ++reads;
        // Taken once the packet before has begun, and begun once the one
        // before has ended and its reads have room.
        accepted_at = std::max({accepted_at, last_start_, static_cast<double>(t_us)});
        // Only bulk_in() frees room, and it cannot run during this call, so waiting can end only
        // in the timeout. With 20 of 32 bytes reserved, 12 more reads fit and 13 do not. Packets
        // accepted earlier in this call stay queued.
        if (reserved_ + reads > opt_.in_buffer) {
            misuse.push_back("a write timed out: its packet reads " + std::to_string(reads) + " bytes with " +
                             std::to_string(reserved_) + " of the board's " + std::to_string(opt_.in_buffer) +
                             " unread");
            x.status = -2;
            x.accepted = from;
            x.done_us = t_us + timeout_us;
            run_to(x.done_us);
            return x;
        }
        const double start = std::max(accepted_at, busy_until_);
        if (!schedule(bytes + from, size, start)) {
            x.status = -1;
            x.accepted = from;
            x.done_us = t_us + c;
            return x;
        }
    }
    x.accepted = count;
    // The write is over when its last packet is accepted, not when it has run. Three packets of 50
    // us sent at time 0 to an idle board start at 0, 50 and 100; the third is accepted at 50.
    x.done_us = std::max(t_us + c, static_cast<std::uint64_t>(std::ceil(accepted_at)));
    run_to(x.done_us);
    return x;
}

Board::Transfer Board::bulk_in(std::size_t length, std::uint64_t t_us, std::uint64_t timeout_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    const std::uint64_t c = cost();
    std::uint64_t t = t_us + c;
    run_to(t);
    if (results_.empty()) {
        // The first read still to run, if one is taken.
        const auto next = std::find_if(due_.begin(), due_.end(), [](const Command& k) { return (k.code & 0xC0) == 0; });
        // Rounded up so that run_to() reaches a read due at a fraction. With no read queued the
        // largest value stands for never and leads to the timeout.
        const std::uint64_t at = next == due_.end() ? ~std::uint64_t{0} : static_cast<std::uint64_t>(std::ceil(next->at_us));
        if (at > t_us + timeout_us) {
            x.status = -2;
            x.done_us = t_us + timeout_us;
            run_to(x.done_us);
            return x;
        }
        t = std::max(t, at);
        run_to(t);
    }
    // Returns what is ready instead of waiting for the full length, so a host that wants more has
    // to call again.
    const std::size_t n = std::min({length, results_.size(), packet_size});
    for (std::size_t k = 0; k < n; ++k) {
        x.data.push_back(results_.front().value);
        results_.pop_front();
    }
    reserved_ -= n;
    x.done_us = t;
    return x;
}

void Board::unplug(std::uint64_t t_us) {
    // Must come before gone_ is set, because run_to() runs nothing afterwards. Commands due by now
    // still reach the pins, later ones are dropped, and put_pins() then reports all lines at 0.
    run_to(t_us);
    gone_ = true;
    due_.clear();
    put_pins();
}

}  // namespace vx::sim::ch341a
