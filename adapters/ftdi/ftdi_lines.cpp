#include "adapters/ftdi/ftdi_lines.h"
#include "platform/voice.h"

#include <algorithm>
#include <cstdio>

namespace vx::adapters::ftdi {
namespace {

// Reads that bring no data before the answers due are taken as lost: the
// latency timer sends a packet every millisecond, so this is long after
// every answer should have come.
constexpr int empty_reads_allowed = 8;

}  // namespace

FtdiLines::FtdiLines(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins, platform::Clock& clock)
    : link_(std::move(link)), name_(std::move(name)), pins_(std::move(pins)), clock_(clock),
      packet_(packet_data(link_->chip())), pins_at_us_(clock.now_us()) {}

FtdiLines::~FtdiLines() {
    const std::size_t before = diagnostics_.size();
    drain();
    // Tried also after a failure: a chip that is still there goes back to
    // its UART. One that has gone only fails again, and is not told twice.
    if (link_->set_bitmode(0, bitmode_reset) < 0) fail("leaving bit-bang mode (ftdi_set_bitmode)");
    link_->close();
    // The diagnostics have been printed by now.
    platform::say_added(diagnostics_, before);
}

void FtdiLines::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    diagnostics_.push_back(name_ + ": " + what + " failed during the run: " + link_->error_text() +
                     "; the cable has gone (unplugged?), and the ID writer was taken as unplugged from then on");
}

void FtdiLines::drive(std::uint8_t data) {
    std::uint8_t byte = 0;
    for (const platform::PinAssignment& p : pins_)
        if (p.output() && p.high_for(data)) byte |= static_cast<std::uint8_t>(1u << p.number);
    // A write that changes no output is not sent at all.
    if (byte == last_ || failed_) return;
    last_ = byte;
    // Sent at once, never held back for the next wait: the system may go on
    // to wait for a key, and the lines must stand as it left them meanwhile.
    if (link_->write(&byte, 1) != 1) return fail("writing the lines (ftdi_write_data)");
    // The transfer has completed: the chip holds the byte and puts it on the
    // pins at its next tick.
    pins_at_us_ = clock_.now_us() + byte_us;
    ++due_;
}

void FtdiLines::drain() {
    std::uint8_t answers[4096];
    int empty = 0;
    while (due_ > 0 && !failed_) {
        const int r = link_->read(answers, static_cast<int>(std::min<long>(due_, sizeof answers)));
        if (r < 0) return fail("reading the pins' answers (ftdi_read_data)");
        due_ -= r;
        if (r == 0 && ++empty == empty_reads_allowed) {
            failed_ = true;
            diagnostics_.push_back(name_ + ": " + std::to_string(due_) +
                             " answers of the chip in synchronous bit-bang mode never came; the ID writer was taken "
                             "as unplugged from then on (check that the chip is an FT232R or an H-series part)");
        }
    }
}

void FtdiLines::wait_us(platform::Clock& clock, unsigned us) {
    // From the moment the last change is on the pins, or from the call when
    // the lines have stood since before it (a wait after a wait, or after
    // writes that changed nothing).
    const std::uint64_t from = std::max(clock.now_us(), pins_at_us_);
    if (due_ >= packet_) drain();
    clock.delay_until_us(from + us);
}

std::uint8_t FtdiLines::low_inputs() {
    std::uint8_t pins = 0xFF;
    if (failed_) return 0;
    if (link_->read_pins(pins) < 0) {
        fail("reading the pins (ftdi_read_pins)");
        return 0;
    }
    std::uint8_t low = 0;
    for (const platform::PinAssignment& p : pins_)
        if (!p.output() && !(pins >> p.number & 1)) low |= p.mask;
    return low;
}

}  // namespace vx::adapters::ftdi
