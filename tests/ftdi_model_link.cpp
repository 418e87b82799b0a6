#include "tests/ftdi_model_link.h"

#include <algorithm>
#include <cstdlib>

namespace vx::test {

using adapters::ftdi::Failure;
using adapters::ftdi::Result;

adapters::ftdi::Chip chip_type(std::uint16_t bcd, bool has_serial) {
    using C = adapters::ftdi::Chip;
    switch (bcd) {
    case 0x200: return has_serial ? C::am : C::bm;
    case 0x400: return C::bm;
    case 0x500: return C::c2232;
    case 0x600: return C::r;
    case 0x700: return C::h2232;
    case 0x800: return C::h4232;
    case 0x900: return C::h232;
    case 0x1000: return C::x230;
    default: return C::unknown;
    }
}

adapters::ftdi::Device ModelLink::device_of(const Cable& c) {
    const sim::ftdi::PartFacts& f = c.chip->part();
    return {c.bus, c.address, 0x0403, f.pid, c.chip->options().serial,
            chip_type(f.bcd_device, !c.chip->options().serial.empty())};
}

void ModelLink::maybe_delay() {
    if (before_call) before_call();
    if (host_delay_max_us == 0) return;
    delay_seed = delay_seed * 1103515245u + 12345u;
    if ((delay_seed >> 16) % delay_one_in != 0) return;
    delay_seed = delay_seed * 1103515245u + 12345u;
    const std::uint64_t d = (delay_seed >> 8) % (host_delay_max_us + 1);
    host_.advance_us(d);
    host_delayed_us += d;
}

int ModelLink::fail(int status, const char* what) {
    error_ = status == -3 ? std::string(what) + ": LIBUSB_ERROR_NO_DEVICE" : std::string(what) + " timed out";
    return -1;
}

int ModelLink::control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                       std::vector<std::uint8_t>* in, std::uint16_t length) {
    if (!open_) return fail(-3, "usb control");
    maybe_delay();
    ++controls;
    sim::ftdi::Chip::Transfer x = open_->control({type, request, value, index, length}, {}, host_.now_us());
    host_.delay_until_us(x.done_us);
    if (x.status < 0) return fail(x.status, "usb control");
    if (in) *in = std::move(x.data);
    return 0;
}

Result ModelLink::list(std::vector<adapters::ftdi::Device>& devices) {
    for (const Cable& c : cables_) {
        if (c.chip->gone()) continue;
        devices.push_back(device_of(c));
    }
    return {};
}

Result ModelLink::open(const std::string& d, int channel) {
    (void)channel;
    for (const Cable& c : cables_) {
        if (c.chip->gone()) continue;
        bool match = false;
        if (d.rfind("d:", 0) == 0) {
            const std::size_t slash = d.find('/');
            match = std::atoi(d.substr(2, slash - 2).c_str()) == c.bus && std::atoi(d.substr(slash + 1).c_str()) == c.address;
        } else if (d.rfind("s:", 0) == 0) {
            match = d.substr(d.rfind(':') + 1) == c.chip->options().serial;
        } else if (d.rfind("i:", 0) == 0) {
            match = std::strtoul(d.substr(d.find(':', 2) + 1).c_str(), nullptr, 0) == c.chip->part().pid;
        }
        if (!match) continue;
        open_ = c.chip;
        opened_ = device_of(c);
        bitbang_ = false;
        leftover_.clear();
        // As ftdi_usb_open_dev: the configuration, the interface, a reset of
        // the chip, and 9600 Bd.
        if (control(0x00, 0x09, 1, 0) < 0 || control(0x40, 0x00, 0, 1) < 0 || set_baudrate(9600) < 0) {
            open_ = nullptr;
            return {Failure::other, error_};
        }
        return {};
    }
    return {Failure::not_found, "device not found"};
}

adapters::ftdi::Device ModelLink::opened() { return opened_; }

int ModelLink::set_latency_timer(unsigned char ms) {
    if (ms < 1) {
        error_ = "latency out of range. Only valid for 1-255";
        return -1;
    }
    return control(0x40, 0x09, ms, 1);
}

int ModelLink::set_bitmode(std::uint8_t outputs, std::uint8_t mode) {
    if (control(0x40, 0x0B, static_cast<std::uint16_t>(mode << 8 | outputs), 1) < 0) return -1;
    bitbang_ = mode != 0;
    return 0;
}

int ModelLink::set_baudrate(int rate) {
    if (!open_) return fail(-3, "set baudrate");
    const double asked = bitbang_ ? rate * 4.0 : rate;
    std::uint16_t value = 0, index = 0;
    const double got = sim::ftdi::encode_divisor(open_->options().part, asked, value, index);
    if (got * 21 < asked * 20 || asked * 21 < got * 20) {
        error_ = "Unsupported baudrate. Note: bitbang baudrates are automatically multiplied by 4";
        return -1;
    }
    return control(0x40, 0x03, value, index);
}

int ModelLink::write(const std::uint8_t* bytes, int count) {
    if (!open_) return fail(-3, "usb bulk write");
    if (before_write) before_write(count);
    for (int from = 0; from < count; from += 4096) {
        maybe_delay();
        ++writes;
        const std::size_t n = static_cast<std::size_t>(std::min(4096, count - from));
        sim::ftdi::Chip::Transfer x = open_->bulk_out(bytes + from, n, host_.now_us());
        host_.delay_until_us(x.done_us);
        bytes_written += x.accepted;
        if (x.status < 0) return fail(x.status, "usb bulk write failed");
    }
    return count;
}

int ModelLink::read(std::uint8_t* bytes, int count) {
    if (!open_) return fail(-3, "usb bulk read");
    int got = 0;
    auto take = [&] {
        const std::size_t n = std::min(leftover_.size(), static_cast<std::size_t>(count - got));
        std::copy_n(leftover_.begin(), n, bytes + got);
        leftover_.erase(leftover_.begin(), leftover_.begin() + static_cast<long>(n));
        got += static_cast<int>(n);
    };
    take();
    const std::size_t packet = static_cast<std::size_t>(open_->part().packet);
    while (got < count) {
        maybe_delay();
        ++reads;
        sim::ftdi::Chip::Transfer x = open_->bulk_in(read_chunk_, host_.now_us());
        host_.delay_until_us(x.done_us);
        if (x.status < 0) return fail(x.status, "usb bulk read failed");
        std::size_t data = 0;
        for (std::size_t p = 0; p < x.data.size(); p += packet)
            for (std::size_t k = p + 2; k < std::min(x.data.size(), p + packet); ++k, ++data) leftover_.push_back(x.data[k]);
        take();
        // A transfer of status bytes alone ends the read, as libftdi's does.
        if (data == 0) break;
    }
    return got;
}

int ModelLink::read_packet(std::uint8_t* bytes, int max) {
    if (!open_) return fail(-3, "usb bulk read");
    if (!leftover_.empty()) {
        error_ = "a packet read while libftdi still held data";
        return -1;
    }
    maybe_delay();
    ++reads;
    sim::ftdi::Chip::Transfer x = open_->bulk_in(static_cast<std::size_t>(open_->part().packet), host_.now_us());
    host_.delay_until_us(x.done_us);
    if (x.status < 0) return fail(x.status, "usb bulk read failed");
    const int n = std::min(std::max(static_cast<int>(x.data.size()) - 2, 0), max);
    std::copy_n(x.data.begin() + 2, n, bytes);
    return n;
}

int ModelLink::read_pins(std::uint8_t& pins) {
    std::vector<std::uint8_t> in;
    if (control(0xC0, 0x0C, 0, 1, &in, 1) < 0) return -1;
    pins = in.empty() ? 0 : in[0];
    return 0;
}

void ModelLink::close() {
    open_ = nullptr;
    leftover_.clear();
}

}  // namespace vx::test
