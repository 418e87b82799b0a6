/*
 * Answers the adapter's listing, opening and bulk transfers from simulated boards. open picks the
 * board that write and read then use. Both hand it the host's time and move the clock on to the
 * transfer's end, even when it failed.
 */
#include "tests/ch341a_model_link.h"

namespace vx::test {

adapters::ch341a::DeviceResult Ch341aModelLink::list(std::vector<adapters::ch341a::Board>& boards) {
    for (const Plugged& p : boards_)
        if (!p.board->gone()) boards.push_back({p.bus, p.address, p.board->options().pid, p.board->options().bcd_device});
    return {};
}

adapters::ch341a::DeviceResult Ch341aModelLink::open(int bus, int address) {
    for (const Plugged& p : boards_)
        if (p.bus == bus && p.address == address && !p.board->gone()) {
            open_ = p.board;
            return {};
        }
    return {adapters::ch341a::DeviceFailure::not_found, "libusb_open: LIBUSB_ERROR_NO_DEVICE"};
}

// Keeps the text for error_text and maps the model's status to libusb's error number: -3 becomes
// -4, -2 becomes -7, anything else -9.
int Ch341aModelLink::fail(int status) {
    error_ = status == -3 ? "LIBUSB_ERROR_NO_DEVICE" : status == -2 ? "LIBUSB_ERROR_TIMEOUT" : "LIBUSB_ERROR_PIPE";
    error_ = "libusb_bulk_transfer: " + error_;
    return status == -3 ? -4 : status == -2 ? -7 : -9;
}

int Ch341aModelLink::write(const std::uint8_t* bytes, int count) {
    // Called before open_ and the clock are looked at, so a board pulled here is gone for this
    // very transfer.
    if (before_call) before_call();
    ++writes;
    if (!open_) return fail(-3);
    const auto x = open_->bulk_out(bytes, static_cast<std::size_t>(count), host_.now_us());
    host_.delay_until_us(x.done_us);
    if (x.status != 0) return fail(x.status);
    return static_cast<int>(x.accepted);
}

int Ch341aModelLink::read(std::uint8_t* bytes, int max, unsigned timeout_ms) {
    if (before_call) before_call();
    ++reads;
    if (!open_) return fail(-3);
    const auto x = open_->bulk_in(static_cast<std::size_t>(max), host_.now_us(), std::uint64_t{timeout_ms} * 1000);
    host_.delay_until_us(x.done_us);
    // A read that times out counts as empty, with error_ untouched; write returns -7 for the same
    // status.
    if (x.status == -2) return 0;
    if (x.status != 0) return fail(x.status);
    for (std::size_t k = 0; k < x.data.size(); ++k) bytes[k] = x.data[k];
    return static_cast<int>(x.data.size());
}

}  // namespace vx::test
