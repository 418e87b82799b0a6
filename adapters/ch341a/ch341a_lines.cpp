#include "adapters/ch341a/ch341a_lines.h"

#include <cmath>

#include "platform/voice.h"

namespace vx::adapters::ch341a {
namespace {

// Packets gathered before they go out without waiting for a read: 16
// packets, a little more than the 1 ms frame of a full-speed bus carries.
constexpr std::size_t packets_per_transfer = 16;
// A read whose byte does not come within this is taken as lost: far longer
// than the waits of any transfer take.
constexpr unsigned read_timeout_ms = 2000;

}  // namespace

std::uint8_t output_lines(const std::vector<platform::PinAssignment>& pins) {
    std::uint8_t mask = 0;
    for (const platform::PinAssignment& p : pins)
        if (p.output()) mask |= static_cast<std::uint8_t>(1u << p.number);
    return mask;
}

Ch341aLines::Ch341aLines(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins,
                         const DelayFinding& found)
    : link_(std::move(link)), name_(std::move(name)), pins_(std::move(pins)), found_(found) {}

Ch341aLines::~Ch341aLines() {
    const std::size_t before = diagnostics_.size();
    // D0 is the socket's CS#, which the board idles high: it is left low,
    // with every other output, whatever the program left on the lines.
    if (!failed_) queue_.out(0);
    send();
    link_->close();
    platform::say_added(diagnostics_, before);
}

void Ch341aLines::fail(const std::string& what) {
    if (failed_) return;
    failed_ = true;
    queue_.clear();
    diagnostics_.push_back(name_ + ": " + what + " failed during the run: " + link_->error_text() +
                           "; the board has gone (unplugged?), and the programmer was taken as unplugged from then on");
}

std::uint64_t Ch341aLines::board_us(std::uint64_t us) const {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(us) / found_.count_us - 1e-9));
}

void Ch341aLines::drive(std::uint8_t data) {
    std::uint8_t levels = 0;
    for (const platform::PinAssignment& p : pins_)
        if (p.output() && p.high_for(data)) levels |= static_cast<std::uint8_t>(1u << p.number);
    // A write that changes no output adds nothing: the waits since the last
    // change go on counting from it.
    if (levels == current_ || failed_) return;
    current_ = levels;
    queue_.out(levels);
    if (queue_.packets() >= packets_per_transfer) send();
}

void Ch341aLines::wait_us(platform::Clock&, unsigned us) {
    if (failed_) return;
    const std::uint64_t n = board_us(us);
    queue_.wait(n > us_short ? n - us_short : 0);
    if (queue_.packets() >= packets_per_transfer) send();
}

void Ch341aLines::wait_ms(platform::Clock& clock, unsigned ms) {
    // In pieces that fit an unsigned; a wait is never longer than the
    // system's 50 ms.
    for (; ms > 0 && !failed_; --ms) wait_us(clock, 1000);
}

void Ch341aLines::send() {
    if (queue_.empty() || failed_) return;
    const int n = static_cast<int>(queue_.bytes().size());
    ++transfers_;
    if (link_->write(queue_.bytes().data(), n) != n) return fail("writing the lines (libusb_bulk_transfer)");
    queue_.clear();
}

bool Ch341aLines::read_back(std::size_t count, std::uint8_t& last) {
    std::uint8_t got[uio::packet];
    while (count > 0 && !failed_) {
        ++transfers_;
        const int r = link_->read(got, sizeof got, read_timeout_ms);
        if (r < 0) {
            fail("reading the lines (libusb_bulk_transfer)");
            break;
        }
        if (r == 0) {
            failed_ = true;
            diagnostics_.push_back(name_ + ": " + std::to_string(count) +
                                   " reads of the D lines never came back; the board has gone (unplugged?), and the "
                                   "programmer was taken as unplugged from then on");
            break;
        }
        count -= std::min<std::size_t>(count, static_cast<std::size_t>(r));
        last = got[r - 1];
    }
    return !failed_;
}

std::uint8_t Ch341aLines::low_inputs() {
    if (failed_) return 0;
    queue_.read();
    const std::size_t reads = queue_.reads();
    send();
    std::uint8_t pins = 0xFF;
    if (!read_back(reads, pins)) return 0;
    std::uint8_t low = 0;
    for (const platform::PinAssignment& p : pins_)
        if (!p.output() && !(pins >> p.number & 1)) low |= p.mask;
    return low;
}

void Ch341aLines::settle() { send(); }

}  // namespace vx::adapters::ch341a
