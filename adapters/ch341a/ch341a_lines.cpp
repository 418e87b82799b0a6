#include "adapters/ch341a/ch341a_lines.h"

#include <algorithm>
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
// The bytes read that the board holds unread, as the model takes it (WCH
// gives no figure); never more are asked for before they are read.
constexpr std::size_t board_reads = 32;
// The most samples a poll takes at once.
constexpr std::size_t poll_chunk = 16;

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
    if (!failed_) {
        put_wait();
        queue_.out(0);
    }
    send();
    link_->close();
    platform::say_added(diagnostics_, before);
}

void Ch341aLines::fail(const std::string& what) {
    if (failed_) return;
    failed_ = true;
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
    reads_in_a_row_ = 0;
    spare_.clear();
    put_wait();
    queue_.out(levels);
    // A long wait (the ID writer's 50 ms) fills packets before the change
    // that follows it.
    if (queue_.packets() >= packets_per_transfer) send();
}

void Ch341aLines::wait_us(platform::Clock&, unsigned us) {
    if (failed_) return;
    const std::uint64_t n = board_us(us);
    wait_us_ += n > us_short ? n - us_short : 0;
}

// The waits asked go into the stream before the next command.
void Ch341aLines::put_wait() {
    if (!failed_) queue_.wait(wait_us_);
    wait_us_ = 0;
}

void Ch341aLines::wait_ms(platform::Clock& clock, unsigned ms) {
    // Each millisecond rounded up to the board's microseconds on its own.
    for (; ms > 0 && !failed_; --ms) wait_us(clock, 1000);
}

void Ch341aLines::send() {
    put_wait();
    if (queue_.empty() || failed_) return;
    const int n = static_cast<int>(queue_.bytes().size());
    ++transfers_;
    unread_ += queue_.reads();
    if (link_->write(queue_.bytes().data(), n) != n) return fail("writing the lines (libusb_bulk_transfer)");
    queue_.clear();
}

bool Ch341aLines::read_back() {
    std::uint8_t got[uio::packet];
    while (unread_ > 0 && !failed_) {
        ++transfers_;
        const int r = link_->read(got, sizeof got, read_timeout_ms);
        if (r < 0) {
            fail("reading the lines (libusb_bulk_transfer)");
            break;
        }
        if (r == 0) {
            failed_ = true;
            diagnostics_.push_back(name_ + ": " + std::to_string(unread_) +
                                   " reads of the D lines never came back; the board has gone (unplugged?), and the "
                                   "programmer was taken as unplugged from then on");
            break;
        }
        const std::size_t n = std::min<std::size_t>(unread_, static_cast<std::size_t>(r));
        got_.insert(got_.end(), got, got + n);
        unread_ -= n;
    }
    return !failed_;
}

std::uint8_t Ch341aLines::low_of(std::uint8_t pins) const {
    std::uint8_t low = 0;
    for (const platform::PinAssignment& p : pins_)
        if (!p.output() && !(pins >> p.number & 1)) low |= p.mask;
    return low;
}

std::uint8_t Ch341aLines::low_inputs() {
    if (failed_) return 0;
    // A read after a read with the same wait between: the next sample of
    // the chunk, which the board took that wait after the one before.
    if (spare_next_ < spare_.size() && wait_us_ <= spare_gap_us_) {
        wait_us_ = 0;
        ++reads_in_a_row_;
        return low_of(spare_[spare_next_++]);
    }
    const std::uint64_t gap = wait_us_;
    const std::size_t chunk = reads_in_a_row_ == 0 ? 1 : std::min<std::size_t>(poll_chunk, std::size_t{1} << std::min(reads_in_a_row_, 4u));
    spare_.clear();
    spare_next_ = 0;
    // After the samples still due, whose bytes come first; no more than
    // the board holds.
    put_wait();
    if (unread_ + queue_.reads() + chunk > board_reads) {
        send();
        if (!read_back()) return 0;
    }
    queue_.read();
    for (std::size_t k = 1; k < chunk; ++k) {
        queue_.wait(gap);
        queue_.read();
    }
    send();
    if (!read_back() || got_.size() < chunk) return 0;
    spare_.assign(got_.end() - static_cast<long>(chunk - 1), got_.end());
    got_.resize(got_.size() - (chunk - 1));
    spare_gap_us_ = gap;
    const std::uint8_t pins = got_.back();
    got_.pop_back();
    ++reads_in_a_row_;
    return low_of(pins);
}

bool Ch341aLines::sample_later() {
    if (failed_) return false;
    reads_in_a_row_ = 0;
    spare_.clear();
    put_wait();
    if (unread_ + queue_.reads() + 1 > board_reads) {
        send();
        (void)read_back();
    }
    queue_.read();
    return true;
}

void Ch341aLines::samples_due(std::vector<LateSample>& samples) {
    const std::size_t asked = got_.size() + unread_ + queue_.reads();
    send();
    (void)read_back();
    // A board that has gone answers the rest with every input high.
    for (std::size_t k = 0; k < asked; ++k) samples.push_back({k < got_.size() ? low_of(got_[k]) : std::uint8_t{0}, 0});
    got_.clear();
    unread_ = 0;
    if (failed_) queue_.clear();
}

void Ch341aLines::settle() { send(); }

}  // namespace vx::adapters::ch341a
