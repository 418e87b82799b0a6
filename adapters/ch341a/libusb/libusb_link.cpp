// The CH341A link on libusb-1.0.
#include <libusb.h>

#include "adapters/ch341a/ch341a_link.h"

namespace vx::adapters::ch341a {
namespace {

DeviceFailure failure_of(int r) {
    switch (r) {
    case LIBUSB_ERROR_ACCESS: return DeviceFailure::permission;
    case LIBUSB_ERROR_BUSY: return DeviceFailure::busy;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return DeviceFailure::not_found;
    default: return DeviceFailure::other;
    }
}

bool ours(const libusb_device_descriptor& d) {
    return d.idVendor == vendor &&
           (d.idProduct == programmer_pid || d.idProduct == serial_pid || d.idProduct == ch340_pid);
}

class LibusbLink final : public Link {
public:
    LibusbLink() { started_ = libusb_init(&ctx_) == 0; }
    ~LibusbLink() override {
        close();
        if (started_) libusb_exit(ctx_);
    }
    LibusbLink(const LibusbLink&) = delete;
    LibusbLink& operator=(const LibusbLink&) = delete;

    DeviceResult list(std::vector<Board>& boards) override {
        if (!started_) return {DeviceFailure::other, "libusb could not start (libusb_init)"};
        libusb_device** all = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &all);
        if (n < 0) return {failure_of(static_cast<int>(n)), libusb_error_name(static_cast<int>(n))};
        for (ssize_t k = 0; k < n; ++k) {
            libusb_device_descriptor d{};
            if (libusb_get_device_descriptor(all[k], &d) < 0 || !ours(d)) continue;
            boards.push_back({libusb_get_bus_number(all[k]), libusb_get_device_address(all[k]), d.idProduct, d.bcdDevice});
        }
        libusb_free_device_list(all, 1);
        return {};
    }

    DeviceResult open(int bus, int address) override {
        if (!started_) return {DeviceFailure::other, "libusb could not start (libusb_init)"};
        libusb_device** all = nullptr;
        const ssize_t n = libusb_get_device_list(ctx_, &all);
        if (n < 0) return {failure_of(static_cast<int>(n)), libusb_error_name(static_cast<int>(n))};
        libusb_device* found = nullptr;
        for (ssize_t k = 0; k < n; ++k)
            if (libusb_get_bus_number(all[k]) == bus && libusb_get_device_address(all[k]) == address) found = all[k];
        int r = found ? libusb_open(found, &handle_) : LIBUSB_ERROR_NOT_FOUND;
        libusb_free_device_list(all, 1);
        if (r < 0) {
            handle_ = nullptr;
            return {failure_of(r), std::string("libusb_open: ") + libusb_error_name(r)};
        }
        // No driver of the kernel binds the programmer's ID; one bound by
        // hand (usbserial's new_id) is taken off and put back at release.
        (void)libusb_set_auto_detach_kernel_driver(handle_, 1);
        r = libusb_claim_interface(handle_, 0);
        if (r < 0) {
            libusb_close(handle_);
            handle_ = nullptr;
            return {failure_of(r), std::string("libusb_claim_interface: ") + libusb_error_name(r)};
        }
        return {};
    }

    int write(const std::uint8_t* bytes, int count) override {
        int done = 0;
        const int r = libusb_bulk_transfer(handle_, out_endpoint, const_cast<unsigned char*>(bytes), count, &done, 5000);
        if (r < 0) return fail("libusb_bulk_transfer (OUT)", r);
        return done;
    }

    int read(std::uint8_t* bytes, int max, unsigned timeout_ms) override {
        int done = 0;
        const int r = libusb_bulk_transfer(handle_, in_endpoint, bytes, max, &done, timeout_ms);
        if (r == LIBUSB_ERROR_TIMEOUT) return done;
        if (r < 0) return fail("libusb_bulk_transfer (IN)", r);
        return done;
    }

    std::string error_text() override { return error_; }

    void close() override {
        if (!handle_) return;
        (void)libusb_release_interface(handle_, 0);
        libusb_close(handle_);
        handle_ = nullptr;
    }

private:
    int fail(const char* what, int r) {
        error_ = std::string(what) + ": " + libusb_error_name(r);
        return r;
    }

    libusb_context* ctx_ = nullptr;
    bool started_ = false;
    libusb_device_handle* handle_ = nullptr;
    std::string error_;
};

}  // namespace

std::unique_ptr<Link> make_libusb_link() { return std::make_unique<LibusbLink>(); }

}  // namespace vx::adapters::ch341a
