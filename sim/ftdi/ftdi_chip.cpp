#include "sim/ftdi/ftdi_chip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx::sim::ftdi {
namespace {

// The vendor requests (libftdi's ftdi.h and the kernel's ftdi_sio.h agree
// on them).
enum : std::uint8_t {
    sio_reset = 0x00,
    sio_modem_ctrl = 0x01,
    sio_flow_ctrl = 0x02,
    sio_baudrate = 0x03,
    sio_data = 0x04,
    sio_poll_modem_status = 0x05,
    sio_event_char = 0x06,
    sio_error_char = 0x07,
    sio_latency = 0x09,
    sio_get_latency = 0x0A,
    sio_bitmode = 0x0B,
    sio_read_pins = 0x0C,
    sio_read_eeprom = 0x90,
    sio_write_eeprom = 0x91,
    sio_erase_eeprom = 0x92,
};

// Standard requests.
enum : std::uint8_t { get_status = 0x00, set_address = 0x05, get_descriptor = 0x06, get_configuration = 0x08,
                      set_configuration = 0x09, get_interface = 0x0A, set_interface = 0x0B, clear_feature = 0x01 };

// The three bits of a divisor's fraction (bit 14, bit 15, bit 16) for each
// number of eighths, and back.
constexpr std::uint8_t fraction_code[8] = {0, 3, 2, 4, 1, 5, 6, 7};
constexpr std::uint8_t code_eighths[8] = {0, 4, 2, 1, 3, 5, 6, 7};

constexpr PartFacts parts[] = {
    // name      pid     bcd     HS     pkt ep0 rx    tx    eeprom sync  12MHz product
    {"FT232R", 0x6001, 0x0600, false, 64, 8, 128, 256, 64, true, false, "FT232R USB UART"},
    {"FT232H", 0x6014, 0x0900, true, 512, 64, 1024, 1024, 128, true, true, "Single RS232-HS"},
    {"FT232BM", 0x6001, 0x0400, false, 64, 8, 128, 384, 64, false, false, "USB <-> Serial"},
    {"FT230X", 0x6015, 0x1000, false, 64, 8, 512, 512, 64, false, false, "FT230X Basic UART"},
};

bool h_type(Part p) { return p == Part::ft232h; }

}  // namespace

const PartFacts& facts(Part part) { return parts[static_cast<int>(part)]; }

double encode_divisor(Part part, double baud, std::uint16_t& value, std::uint16_t& index) {
    const bool twelve = facts(part).has_12mhz && baud * 10 > 120e6 / 0x3FFF;
    const double base = twelve ? 12e6 : 3e6;
    // In eighths, to the nearest one the chip can run.
    long eighths = std::lround(base * 8 / baud);
    eighths = std::clamp<long>(eighths, 8 * 2, 8 * 0x3FFF + 7);
    const std::uint32_t encoded = static_cast<std::uint32_t>(eighths >> 3) |
                                  std::uint32_t{fraction_code[eighths & 7]} << 14 | (twelve ? 0x20000u : 0u);
    value = static_cast<std::uint16_t>(encoded & 0xFFFF);
    // The H parts carry bits 16 and 17 in wIndex's high byte (its low byte
    // names the channel); the others carry bit 16 in wIndex itself.
    index = h_type(part) ? static_cast<std::uint16_t>((encoded >> 8 & 0xFF00) | 1) : static_cast<std::uint16_t>(encoded >> 16);
    return base * 8 / static_cast<double>(eighths);
}

Chip::Chip(ChipOptions options)
    : opt_(std::move(options)), facts_(facts(opt_.part)), seed_(opt_.jitter_seed),
      eeprom_(static_cast<std::size_t>(facts_.eeprom_words), 0) {
    // A blank configuration with the IDs and a valid checksum, as the
    // factory leaves it: ftdi_sio reads the CBUS words from it at bind.
    eeprom_[1] = 0x0403;
    eeprom_[2] = facts_.pid;
    eeprom_[3] = facts_.bcd_device;
    std::uint16_t sum = 0xAAAA;
    for (std::size_t k = 0; k + 1 < eeprom_.size(); ++k) {
        sum ^= eeprom_[k];
        sum = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
    }
    eeprom_.back() = sum;
    set_baud(0x4138, 0);  // 9600 Bd, the chip's default
}

std::uint64_t Chip::cost() {
    if (opt_.transfer_us == 0) return 0;
    seed_ = seed_ * 1664525u + 1013904223u;
    return opt_.transfer_us + (seed_ >> 16) % (opt_.transfer_us / 4 + 1);
}

void Chip::set_baud(std::uint16_t value, std::uint16_t index) {
    const unsigned high = h_type(opt_.part) ? index >> 8 : index;
    const unsigned code = (value >> 14 & 3) | (high & 1) << 2;
    div_12mhz_ = facts_.has_12mhz && (high & 2);
    const std::uint32_t n = value & 0x3FFF;
    divisor_eighths_ = n * 8 + code_eighths[code];
    double baud;
    // 0 and 1 are the divisor's two special values: the base itself, and
    // two thirds of it.
    if (n == 0 && code == 0)
        baud = div_12mhz_ ? 12e6 : 3e6;
    else if (n == 1 && code == 0)
        baud = div_12mhz_ ? 8e6 : 2e6;
    else
        baud = (div_12mhz_ ? 12e6 : 3e6) * 8 / divisor_eighths_;
    baud_ = baud;
    tick_us_ = 1e6 / (opt_.bitbang_ratio * baud);
}

double Chip::tick_at(double t) const {
    const bool drifted = t >= static_cast<double>(syncbb_since_us_ + opt_.speed_from_us);
    return drifted ? tick_us_ / opt_.clock_speed : tick_us_;
}

double Chip::next_tick() const {
    const double earliest = std::max(last_tick_us_ + tick_at(last_tick_us_), static_cast<double>(clock_free_us_));
    return std::max(static_cast<double>(rx_.front().arrival_us), earliest);
}

std::uint8_t Chip::sample() {
    std::uint8_t p = 0;
    for (int pin = 0; pin < 8; ++pin) {
        const bool out = direction_ >> pin & 1;
        const bool level = out ? (latch_ >> pin & 1) : (read_pin ? read_pin(pin) : true);
        if (level) p |= static_cast<std::uint8_t>(1u << pin);
    }
    return p;
}

void Chip::put_pins(std::uint64_t t) {
    pins_clock_.t_ = std::max(pins_clock_.t_, t);
    if (on_pins) on_pins(gone_ ? 0 : static_cast<std::uint8_t>(latch_ & direction_), pins_clock_.t_);
}

void Chip::run_to(std::uint64_t t) {
    while (!rx_.empty() && !gone_) {
        if (!syncbb()) {
            // Outside bit-bang mode the bytes leave on the UART's TXD.
            if (rx_.front().arrival_us > t) break;
            if (mode_ != 0) misuse.push_back("bytes sent in a bit mode the model does not clock");
            rx_.pop_front();
            continue;
        }
        const double at = next_tick();
        if (at > static_cast<double>(t)) break;
        if (tx_.size() >= facts_.tx_fifo) {
            // No room for the sample: the clock stops until the host reads.
            if (!stopped_) ++stalls;
            stopped_ = true;
            break;
        }
        pins_clock_.t_ = std::max(pins_clock_.t_, static_cast<std::uint64_t>(at));
        tx_.push_back(sample());
        latch_ = rx_.front().value;
        rx_.pop_front();
        last_tick_us_ = at;
        ++bytes_clocked;
        if (tick_log) tick_log->push_back(static_cast<std::uint64_t>(at));
        put_pins(static_cast<std::uint64_t>(at));
    }
    pins_clock_.t_ = std::max(pins_clock_.t_, t);
}

std::uint64_t Chip::when_tx_reaches(std::size_t count) const {
    // When the samples for the host will number count, if the bytes the chip
    // holds get there; ~0 if they do not.
    if (tx_.size() >= count) return 0;
    const std::size_t missing = count - tx_.size();
    if (!syncbb() || rx_.size() < missing || count > facts_.tx_fifo) return ~std::uint64_t{0};
    double t = std::max(last_tick_us_, static_cast<double>(clock_free_us_));
    bool first = true;
    for (std::size_t k = 0; k < missing; ++k) {
        const double step = first ? std::max(last_tick_us_ + tick_at(last_tick_us_), static_cast<double>(clock_free_us_))
                                  : t + tick_at(t);
        t = std::max(static_cast<double>(rx_[k].arrival_us), step);
        first = false;
    }
    return static_cast<std::uint64_t>(std::ceil(t));
}

void Chip::send_packet(std::vector<std::uint8_t>& out, std::size_t room, std::uint64_t t) {
    // Modem status: CTS, DSR and the low nibble the chips set (1); line
    // status: the transmitter empty (THRE, TEMT).
    out.push_back(0x01 | 0x10 | 0x20);
    out.push_back(0x60);
    const std::size_t n = std::min({tx_.size(), room - 2, static_cast<std::size_t>(facts_.packet - 2)});
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back(tx_.front());
        tx_.pop_front();
    }
    ++packets_sent;
    if (n < static_cast<std::size_t>(facts_.packet - 2)) ++short_packets;
    last_packet_us_ = t;
    if (stopped_ && n > 0) {
        // Room again: the clock goes on from here, never from before.
        stopped_ = false;
        clock_free_us_ = t;
    }
}

Chip::Transfer Chip::bulk_in(std::size_t length, std::uint64_t t_us, std::uint64_t timeout_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    const std::uint64_t c = cost();
    // The IN token reaches the chip half-way through the transfer's cost;
    // the data come back in the other half.
    std::uint64_t t = t_us + c / 2;
    const std::uint64_t limit = t_us + timeout_us;
    const std::size_t full = static_cast<std::size_t>(facts_.packet - 2);
    for (;;) {
        run_to(t);
        const std::uint64_t latency_out = last_packet_us_ + std::uint64_t{latency_ms_} * 1000;
        if (tx_.size() >= full || t >= latency_out) {
            const bool short_one = tx_.size() < full;
            send_packet(x.data, length - x.data.size(), t);
            if (short_one || x.data.size() + 2 >= length) break;
            continue;
        }
        const std::uint64_t fill = when_tx_reaches(full);
        t = std::min(fill, latency_out);
        if (t > limit) {
            x.status = -2;
            t = limit;
            break;
        }
    }
    x.done_us = t + (c - c / 2);
    return x;
}

Chip::Transfer Chip::bulk_out(const std::uint8_t* bytes, std::size_t count, std::uint64_t t_us,
                              std::uint64_t timeout_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    std::uint64_t t = t_us + cost();
    for (std::size_t k = 0; k < count; ++k) {
        run_to(t);
        while (rx_.size() >= facts_.rx_fifo) {
            // The chip takes a byte once one has gone out.
            if (stopped_ || !syncbb()) {
                x.status = -2;
                x.done_us = t_us + timeout_us;
                x.accepted = k;
                misuse.push_back("a bulk write timed out: the chip's clock stopped with " +
                                 std::to_string(tx_.size()) + " samples unread and its buffer full");
                return x;
            }
            t = std::max(t, static_cast<std::uint64_t>(std::ceil(next_tick())));
            run_to(t);
        }
        rx_.push_back({t, bytes[k]});
    }
    x.accepted = count;
    x.done_us = t;
    return x;
}

void Chip::unplug(std::uint64_t t_us) {
    run_to(t_us);
    gone_ = true;
    put_pins(t_us);
}

void Chip::drain_for_test() {
    while (!rx_.empty() && syncbb()) {
        tx_.clear();
        if (stopped_) {
            stopped_ = false;
            clock_free_us_ = static_cast<std::uint64_t>(last_tick_us_);
        }
        run_to(static_cast<std::uint64_t>(std::ceil(next_tick())));
    }
    tx_.clear();
}

std::vector<std::uint8_t> Chip::descriptor(std::uint8_t type, std::uint8_t index) const {
    auto lo = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
    auto hi = [](unsigned v) { return static_cast<std::uint8_t>(v >> 8 & 0xFF); };
    switch (type) {
    case 1:  // device
        return {18, 1, 0x00, 0x02, 0, 0, 0, static_cast<std::uint8_t>(facts_.ep0_packet), 0x03, 0x04,
                lo(facts_.pid), hi(facts_.pid), lo(facts_.bcd_device), hi(facts_.bcd_device), 1, 2,
                static_cast<std::uint8_t>(opt_.serial.empty() ? 0 : 3), 1};
    case 2: {  // configuration, its interface and two bulk endpoints
        const unsigned p = static_cast<unsigned>(facts_.packet);
        return {9, 2, 32, 0, 1, 1, 0, 0xA0, 45,
                9, 4, 0, 0, 2, 0xFF, 0xFF, 0xFF, 2,
                7, 5, 0x81, 2, lo(p), hi(p), 0,
                7, 5, 0x02, 2, lo(p), hi(p), 0};
    }
    case 3:
        if (index == 0) return {4, 3, 0x09, 0x04};
        if (index == 1) return usb_string_descriptor("FTDI");
        if (index == 2) return usb_string_descriptor(facts_.product);
        if (index == 3 && !opt_.serial.empty()) return usb_string_descriptor(opt_.serial);
        return {};
    case 6:  // device qualifier: a high-speed part as it would run at full speed
        if (!facts_.high_speed) return {};
        return {10, 6, 0x00, 0x02, 0, 0, 0, 64, 1, 0};
    default:
        return {};
    }
}

std::string Chip::name_request(const Setup& s) const {
    char text[96];
    const char* name = nullptr;
    if ((s.request_type & 0x60) == 0x40) {
        switch (s.request) {
        case sio_reset: name = s.value == 0 ? "RESET" : s.value == 1 ? "PURGE_RX" : "PURGE_TX"; break;
        case sio_modem_ctrl: name = "SET_MODEM_CTRL"; break;
        case sio_flow_ctrl: name = "SET_FLOW_CTRL"; break;
        case sio_baudrate: name = "SET_BAUDRATE"; break;
        case sio_data: name = "SET_DATA"; break;
        case sio_poll_modem_status: name = "POLL_MODEM_STATUS"; break;
        case sio_event_char: name = "SET_EVENT_CHAR"; break;
        case sio_error_char: name = "SET_ERROR_CHAR"; break;
        case sio_latency: name = "SET_LATENCY_TIMER"; break;
        case sio_get_latency: name = "GET_LATENCY_TIMER"; break;
        case sio_bitmode: name = "SET_BITMODE"; break;
        case sio_read_pins: name = "READ_PINS"; break;
        case sio_read_eeprom: name = "READ_EEPROM"; break;
        case sio_write_eeprom: name = "WRITE_EEPROM"; break;
        case sio_erase_eeprom: name = "ERASE_EEPROM"; break;
        default: break;
        }
    } else {
        switch (s.request) {
        case get_descriptor: name = "GET_DESCRIPTOR"; break;
        case set_configuration: name = "SET_CONFIGURATION"; break;
        case get_configuration: name = "GET_CONFIGURATION"; break;
        case get_status: name = "GET_STATUS"; break;
        case set_interface: name = "SET_INTERFACE"; break;
        case clear_feature: name = "CLEAR_FEATURE"; break;
        default: break;
        }
    }
    if (name)
        std::snprintf(text, sizeof text, "%s 0x%04x 0x%04x", name, s.value, s.index);
    else
        std::snprintf(text, sizeof text, "request 0x%02x/0x%02x 0x%04x 0x%04x", s.request_type, s.request, s.value,
                      s.index);
    return text;
}

Chip::Transfer Chip::control(const Setup& s, const std::vector<std::uint8_t>& data, std::uint64_t t_us) {
    Transfer x;
    if (gone_) return {t_us, -3, {}, 0};
    const std::uint64_t t = t_us + cost();
    x.done_us = t;
    run_to(t);
    requests.push_back(name_request(s));
    auto answer = [&](std::vector<std::uint8_t> bytes) {
        if (bytes.size() > s.length) bytes.resize(s.length);
        x.data = std::move(bytes);
    };
    if ((s.request_type & 0x60) == 0x00) {
        switch (s.request) {
        case get_descriptor: {
            std::vector<std::uint8_t> d = descriptor(static_cast<std::uint8_t>(s.value >> 8),
                                                     static_cast<std::uint8_t>(s.value & 0xFF));
            if (d.empty()) x.status = -1;
            answer(std::move(d));
            return x;
        }
        case set_configuration: configured_ = s.value == 1; return x;
        case get_configuration: answer({static_cast<std::uint8_t>(configured_ ? 1 : 0)}); return x;
        case get_status: answer({0, 0}); return x;
        case set_interface:
        case clear_feature:
        case set_address: return x;
        default: x.status = -1; return x;
        }
    }
    if ((s.request_type & 0x60) != 0x40) {
        x.status = -1;
        return x;
    }
    switch (s.request) {
    case sio_reset:
        // 0 resets the UART side and both buffers; 1 and 2 purge one.
        if (s.value == 0 || s.value == 1) rx_.clear();
        if (s.value == 0 || s.value == 2) tx_.clear();
        if (stopped_ && tx_.empty()) {
            stopped_ = false;
            clock_free_us_ = t;
        }
        break;
    case sio_modem_ctrl: modem_ctrl_ = s.value; break;
    case sio_flow_ctrl:
    case sio_data:
    case sio_event_char:
    case sio_error_char: break;
    case sio_baudrate: set_baud(s.value, s.index); break;
    case sio_poll_modem_status: answer({0x01 | 0x10 | 0x20, 0x60}); break;
    case sio_latency:
        // libftdi and ftdi_sio refuse 0 themselves; the chips take 1 to 255.
        latency_ms_ = static_cast<std::uint16_t>(std::max<unsigned>(1, s.value & 0xFF));
        break;
    case sio_get_latency: answer({static_cast<std::uint8_t>(latency_ms_)}); break;
    case sio_bitmode: {
        const std::uint8_t mode = static_cast<std::uint8_t>(s.value >> 8);
        if (mode == 0x04 && !facts_.syncbb) {
            // The part has no synchronous bit-bang on eight pins: it takes
            // the request and does nothing with it.
            misuse.push_back(std::string("synchronous bit-bang asked of an ") + facts_.name);
            break;
        }
        if (mode == 0x04 && !syncbb()) {
            latch_ = opt_.latch_at_start;
            syncbb_since_us_ = t;
            // The clock starts from the request, not from a tick long past.
            last_tick_us_ = static_cast<double>(t);
            clock_free_us_ = t;
        }
        mode_ = mode;
        direction_ = mode == 0 ? 0 : static_cast<std::uint8_t>(s.value & 0xFF);
        put_pins(t);
        break;
    }
    case sio_read_pins:
        if (pin_read_log) pin_read_log->push_back(t);
        answer({sample()});
        break;
    case sio_read_eeprom:
        if (s.index >= eeprom_.size()) {
            x.status = -1;
            break;
        }
        answer({static_cast<std::uint8_t>(eeprom_[s.index] & 0xFF), static_cast<std::uint8_t>(eeprom_[s.index] >> 8)});
        break;
    case sio_write_eeprom:
        if (s.index < eeprom_.size()) eeprom_[s.index] = s.value;
        break;
    case sio_erase_eeprom: std::fill(eeprom_.begin(), eeprom_.end(), 0xFFFF); break;
    default:
        x.status = -1;
        misuse.push_back("a vendor request the chips do not know: " + requests.back());
        break;
    }
    (void)data;
    return x;
}

}  // namespace vx::sim::ftdi
