// The FTDI link on libftdi1 (1.5) and libusb-1.0.
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <utility>

#include "adapters/ftdi/ftdi_link.h"

namespace vx::adapters::ftdi {
namespace {

// The chip type by the device's release number, as libftdi tells them
// apart when it opens a device; an FT232BM without a serial number reports
// the release of an AM.
Chip chip_of(const libusb_device_descriptor& d) {
    switch (d.bcdDevice) {
    case 0x200: return d.iSerialNumber == 0 ? Chip::bm : Chip::am;
    case 0x400: return Chip::bm;
    case 0x500: return Chip::c2232;
    case 0x600: return Chip::r;
    case 0x700: return Chip::h2232;
    case 0x800: return Chip::h4232;
    case 0x900: return Chip::h232;
    case 0x1000: return Chip::x230;
    default: return Chip::unknown;
    }
}

class LibftdiLink final : public Link {
public:
    LibftdiLink() : ctx_(ftdi_new()) {}
    ~LibftdiLink() override {
        close();
        if (ctx_) ftdi_free(ctx_);
    }
    LibftdiLink(const LibftdiLink&) = delete;
    LibftdiLink& operator=(const LibftdiLink&) = delete;

    Result list(std::vector<Device>& devices) override {
        if (!ctx_) return {Failure::other, "libftdi could not start (ftdi_new)"};
        ftdi_device_list* all = nullptr;
        // Vendor and product 0: every product ID that libftdi knows.
        const int n = ftdi_usb_find_all(ctx_, &all, 0, 0);
        if (n < 0) return {Failure::other, ftdi_get_error_string(ctx_)};
        for (ftdi_device_list* d = all; d; d = d->next) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(d->dev, &desc) < 0) continue;
            Device dev;
            dev.bus = libusb_get_bus_number(d->dev);
            dev.address = libusb_get_device_address(d->dev);
            dev.vid = desc.idVendor;
            dev.pid = desc.idProduct;
            dev.chip = chip_of(desc);
            char serial[128] = {};
            // Needs the device opened for a moment; without permission the
            // serial stays unknown.
            if (ftdi_usb_get_strings(ctx_, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0) dev.serial = serial;
            devices.push_back(dev);
        }
        ftdi_list_free(&all);
        return {};
    }

    Result open(const std::string& description, int channel) override {
        if (!ctx_) return {Failure::other, "libftdi could not start (ftdi_new)"};
        // libftdi 1.5 has no setter for it: the serial driver is taken off
        // the interface at open and put back when it is released at close.
        ctx_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        if (ftdi_set_interface(ctx_, static_cast<ftdi_interface>(INTERFACE_A + channel)) < 0)
            return {Failure::other, ftdi_get_error_string(ctx_)};
        const int r = ftdi_usb_open_string(ctx_, description.c_str());
        if (r == 0) {
            open_ = true;
            opened_ = where_opened();
            return {};
        }
        const std::string text = ftdi_get_error_string(ctx_);
        switch (r) {
        case -3:  // device not found (or its configuration could not be set)
            return {text == "device not found" ? Failure::not_found : Failure::busy, text};
        case -4:  // libusb_open() failed: the usbfs node is not the user's
        case -8:  // inappropriate permissions on device
            return {Failure::permission, text};
        case -5:  // unable to claim usb device
            return {Failure::busy, text};
        default:
            return {Failure::other, text};
        }
    }

    Device opened() override { return opened_; }

    int set_latency_timer(unsigned char ms) override { return ftdi_set_latency_timer(ctx_, ms); }
    int set_bitmode(std::uint8_t outputs, std::uint8_t mode) override { return ftdi_set_bitmode(ctx_, outputs, mode); }
    int set_baudrate(int rate) override { return ftdi_set_baudrate(ctx_, rate); }
    int write(const std::uint8_t* bytes, int count) override { return ftdi_write_data(ctx_, bytes, count); }
    int read(std::uint8_t* bytes, int count) override { return ftdi_read_data(ctx_, bytes, count); }
    int set_read_chunk(int bytes) override {
        // libftdi reallocs its buffer to the size: at 0 realloc frees it,
        // and libftdi, which keeps the old pointer, frees it again later.
        if (bytes < 64) return -1;
        if (bytes == chunk_) return 0;
        chunk_ = bytes;
        return ftdi_read_data_set_chunksize(ctx_, static_cast<unsigned>(bytes));
    }
    int read_packet(std::uint8_t* bytes, int max) override {
        // libftdi reads from the endpoint it calls out_ep (the chip's IN
        // endpoint) and keeps what it does not hand on; a transfer of one
        // packet through libusb itself keeps nothing and shows a short one.
        unsigned char packet[512];
        const int size = static_cast<int>(std::min<unsigned>(ctx_->max_packet_size, sizeof packet));
        int got = 0;
        const int r = libusb_bulk_transfer(ctx_->usb_dev, static_cast<unsigned char>(ctx_->out_ep), packet, size, &got,
                                           ctx_->usb_read_timeout);
        if (r < 0) {
            packet_error_ = std::string("usb bulk read of a packet failed: ") + libusb_error_name(r);
            return -1;
        }
        const int n = std::min(std::max(got - 2, 0), max);
        std::copy_n(packet + 2, n, bytes);
        return n;
    }
    int read_pins(std::uint8_t& pins) override { return ftdi_read_pins(ctx_, &pins); }
    std::string error_text() override {
        if (!packet_error_.empty()) return std::exchange(packet_error_, {});
        const char* text = ctx_ ? ftdi_get_error_string(ctx_) : nullptr;
        return text ? text : "unknown error";
    }
    void close() override {
        if (!open_) return;
        open_ = false;
        (void)ftdi_usb_close(ctx_);
    }

private:
    Chip type() const {
        switch (ctx_->type) {
        case TYPE_AM: return Chip::am;
        case TYPE_BM: return Chip::bm;
        case TYPE_2232C: return Chip::c2232;
        case TYPE_R: return Chip::r;
        case TYPE_2232H: return Chip::h2232;
        case TYPE_4232H: return Chip::h4232;
        case TYPE_232H: return Chip::h232;
        case TYPE_230X: return Chip::x230;
        }
        return Chip::unknown;
    }

    // Asked once at open: the serial costs a request to the chip.
    Device where_opened() const {
        Device d;
        d.chip = type();
        libusb_device* dev = libusb_get_device(ctx_->usb_dev);
        d.bus = libusb_get_bus_number(dev);
        d.address = libusb_get_device_address(dev);
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) < 0) return d;
        d.vid = desc.idVendor;
        d.pid = desc.idProduct;
        unsigned char serial[128];
        const int n = desc.iSerialNumber == 0 ? 0
                                              : libusb_get_string_descriptor_ascii(ctx_->usb_dev, desc.iSerialNumber,
                                                                                   serial, sizeof serial);
        if (n > 0) d.serial.assign(reinterpret_cast<const char*>(serial), static_cast<std::size_t>(n));
        return d;
    }

    ftdi_context* ctx_;
    bool open_ = false;
    std::string packet_error_;
    Device opened_;
    int chunk_ = 4096;  // libftdi's own
};

}  // namespace

std::unique_ptr<Link> make_libftdi_link() { return std::make_unique<LibftdiLink>(); }

}  // namespace vx::adapters::ftdi
