#include "adapters/ftdi/ftdi_stream.h"

#include <algorithm>
#include <cmath>

#include "platform/voice.h"

namespace vx::adapters::ftdi {
namespace {

// Reads that bring no answer while answers are due are taken as lost: the
// latency timer sends a packet every millisecond, so this is long after
// every answer should have come.
constexpr int empty_reads_allowed = 8;
// A queue this long goes out without waiting for a read: 32 ms of ticks.
constexpr std::size_t queue_limit = 4096;
constexpr std::uint64_t no_position = ~std::uint64_t{0};
// libftdi's own size of a bulk read.
constexpr int default_read_chunk = 4096;

bool high_speed(Chip chip) { return chip == Chip::h232 || chip == Chip::h2232 || chip == Chip::h4232; }

}  // namespace

int stream_rate(Chip chip) { return high_speed(chip) ? 2000 : 1000; }

StreamTiming stream_timing(Chip chip) {
    const double baud = 4.0 * stream_rate(chip);
    StreamTiming t{};
    t.tick_ns = 1e9 / (16 * baud);
    // The bit-bang clock comes from the clock the chip's USB side runs on,
    // which the bus holds to 0.25 % at full speed and 0.05 % at high speed
    // (USB 2.0, 7.1.11); an FT232R's is its internal oscillator, an H part's
    // its 12 MHz crystal.
    t.tolerance = high_speed(chip) ? 0.0005 : 0.0025;
    t.fastest_ns = t.tick_ns / (1 + t.tolerance);
    // FT232R: a 128-byte receive and a 256-byte transmit buffer; the H parts
    // 1 kB each way (their datasheets).
    t.chip_buffers = high_speed(chip) ? 2048 : 384;
    t.packet = packet_data(chip);
    // A full-speed packet of samples fills in 0.48 ms, within the latency
    // timer; a high-speed one would take 4 ms.
    t.pad_packets = !high_speed(chip);
    return t;
}

StreamTiming stream_timing(Chip chip, const ClockFinding& found) {
    StreamTiming t = stream_timing(chip);
    t.tick_ns = 1e9 / found.nominal_hz;
    t.fastest_ns = 1e9 / found.count_hz;
    return t;
}

std::uint64_t wait_ticks(const StreamTiming& timing, std::uint64_t us) {
    return static_cast<std::uint64_t>(std::ceil(static_cast<double>(us) * 1000 / timing.fastest_ns - 1e-9));
}

FtdiStream::FtdiStream(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins,
                       platform::Clock& clock, const ClockFinding& found)
    : link_(std::move(link)), name_(std::move(name)), pins_(std::move(pins)), clock_(clock), found_(found),
      timing_(stream_timing(link_->chip(), found)), sent_(found.bytes), answered_(found.bytes) {
    queue_.reserve(queue_limit + 2048);
    answers_.reserve(4096);
}

FtdiStream::~FtdiStream() {
    const std::size_t before = diagnostics_.size();
    settle();
    // Tried also after a failure: a chip that is still there goes back to
    // its UART. One that has gone only fails again, and is not told twice.
    if (link_->set_bitmode(0, bitmode_reset) < 0) fail("leaving bit-bang mode (ftdi_set_bitmode)");
    link_->close();
    // The diagnostics have been printed by now.
    platform::say_added(diagnostics_, before);
}

void FtdiStream::fail(const char* what) {
    if (failed_) return;
    failed_ = true;
    queue_.clear();
    diagnostics_.push_back(name_ + ": " + what + " failed during the run: " + link_->error_text() +
                     "; the cable has gone (unplugged?), and the ID writer was taken as unplugged from then on");
}

void FtdiStream::append(std::uint8_t byte) {
    queue_.push_back(byte);
    if (queue_.size() >= queue_limit) flush();
}

void FtdiStream::forget_samples() {
    spare_next_ = spare_end_;
    reads_in_a_row_ = 0;
    keep_from_ = no_position;
    answers_.clear();
}

void FtdiStream::drive(std::uint8_t data) {
    std::uint8_t byte = 0;
    for (const platform::PinAssignment& p : pins_)
        if (p.output() && p.high_for(data)) byte |= static_cast<std::uint8_t>(1u << p.number);
    forget_samples();
    // A write that changes no output adds nothing: the waits since the last
    // change go on counting from it.
    if (byte == current_ || failed_) return;
    current_ = byte;
    change_at_ = position();
    waited_us_ = 0;
    append(byte);
}

void FtdiStream::wait_us(platform::Clock&, unsigned us) {
    forget_samples();
    if (failed_) return;
    waited_us_ += us;
    // Bytes that hold the lines until the waits since the last change have
    // run at the pins, counted from the tick that made the change.
    std::uint64_t ticks = wait_ticks(timing_, waited_us_);
    ticks = ticks > ticks_short ? ticks - ticks_short : 0;
    while (position() < change_at_ + ticks && !failed_) append(current_);
}

bool FtdiStream::answers_to(std::uint64_t pos) {
    std::uint8_t buffer[4096];
    int empty = 0;
    if (failed_) return false;
    if (read_chunk_ != chunk_set_ && link_->set_read_chunk(read_chunk_) == 0) chunk_set_ = read_chunk_;
    while (answered_ <= pos && !failed_) {
        // Every answer due is asked for, not only those up to pos: libftdi
        // keeps what a transfer brings beyond the count asked, and drops it
        // when the size of its reads changes.
        const std::uint64_t due = sent_ - answered_;
        const int r = link_->read(buffer, static_cast<int>(std::min<std::uint64_t>(due, sizeof buffer)));
        if (r < 0) {
            fail("reading the pins' answers (ftdi_read_data)");
            break;
        }
        // Only the answers from keep_from_ on may still be asked for.
        for (int k = 0; k < r; ++k) {
            const std::uint64_t at = answered_ + static_cast<std::uint64_t>(k);
            if (at < keep_from_) continue;
            if (answers_.empty()) answers_from_ = at;
            answers_.push_back(buffer[k]);
        }
        answered_ += static_cast<std::uint64_t>(r);
        if (r > 0) {
            empty = 0;
        } else if (++empty == empty_reads_allowed) {
            failed_ = true;
            diagnostics_.push_back(name_ + ": " + std::to_string(due) +
                             " answers of the chip in synchronous bit-bang mode never came; the ID writer was taken "
                             "as unplugged from then on (check that the chip is an FT232R or an H-series part)");
        }
    }
    return !failed_;
}

void FtdiStream::flush() {
    std::size_t from = 0;
    while (from < queue_.size() && !failed_) {
        // The chip clocks a byte only while it has room for its answer: more
        // than its buffers hold, unanswered, and a write would wait forever
        // for the answers that this host only reads once the write is done.
        const std::uint64_t room = timing_.chip_buffers - static_cast<std::uint64_t>(timing_.packet);
        const std::uint64_t unanswered = sent_ - answered_;
        if (unanswered + 1 > room) {
            if (!answers_to(answered_)) break;
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(room - unanswered, queue_.size() - from));
        if (link_->write(queue_.data() + from, static_cast<int>(n)) != static_cast<int>(n)) {
            fail("writing the lines (ftdi_write_data)");
            break;
        }
        sent_ += n;
        from += n;
        ++writes_;
    }
    queue_.clear();
}

std::uint8_t FtdiStream::sample_at(std::uint64_t pos) {
    if (!answers_to(pos) || answers_.empty() || pos < answers_from_) return 0xFF;
    const std::size_t k = static_cast<std::size_t>(pos - answers_from_);
    const std::uint8_t pins = answers_[k];
    // The answers up to pos are used up.
    answers_.erase(answers_.begin(), answers_.begin() + static_cast<long>(k + 1));
    answers_from_ = pos + 1;
    keep_from_ = spare_next_ < spare_end_ ? pos + 1 : no_position;
    return pins;
}

std::uint8_t FtdiStream::low_inputs() {
    if (failed_) return 0;
    std::uint64_t at;
    if (spare_next_ < spare_end_) {
        at = spare_next_++;
    } else {
        // One sample after a wait; a read straight after a read is a poll,
        // whose samples go out in growing chunks, up to a packet's worth.
        const std::uint64_t chunk =
            reads_in_a_row_ == 0 ? 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(timing_.packet), 1u << std::min(reads_in_a_row_, 9u));
        at = position();
        // The answers before it are of no use any more.
        answers_.clear();
        keep_from_ = at;
        std::uint64_t bytes = chunk;
        const std::uint64_t packet = static_cast<std::uint64_t>(timing_.packet);
        if (timing_.pad_packets) {
            // Samples after it up to the end of its packet, so that the
            // packet leaves full, at once, and the read of whole packets
            // ends with it: a packet left short waits for the latency timer.
            // The extra samples serve a poll that follows.
            const std::uint64_t due = at + chunk - std::min(answered_, at);
            bytes += (packet - due % packet) % packet;
        }
        for (std::uint64_t k = 0; k < bytes; ++k) queue_.push_back(current_);
        spare_next_ = at + 1;
        spare_end_ = at + bytes;
        flush();
        if (timing_.pad_packets) {
            // At least one packet: nothing due only after a failed write.
            read_chunk_ = static_cast<int>(std::max<std::uint64_t>((sent_ - answered_ + packet - 1) / packet, 1) *
                                           (packet + 2));
        } else {
            // A packet holds all a read brings: it is sent at once if the
            // latency timer has run out by the time it is asked for, which
            // it has once the chip has clocked the sample. Asking sooner
            // only brings a packet without it.
            const std::uint64_t ahead = std::min<std::uint64_t>(sent_ - answered_, timing_.chip_buffers / 2);
            clock_.delay_until_us(clock_.now_us() +
                                  static_cast<std::uint64_t>(static_cast<double>(ahead) * timing_.tick_ns / 1000));
        }
    }
    ++reads_in_a_row_;
    if (sample_log) sample_log->push_back(at);
    const std::uint8_t pins = sample_at(at);
    read_chunk_ = default_read_chunk;
    if (failed_) return 0;
    std::uint8_t low = 0;
    for (const platform::PinAssignment& p : pins_)
        if (!p.output() && !(pins >> p.number & 1)) low |= p.mask;
    return low;
}

void FtdiStream::settle() {
    forget_samples();
    if (failed_) return;
    flush();
    // Every byte sent has gone out on the pins once its answer is back.
    if (sent_ > answered_) (void)answers_to(sent_ - 1);
}

}  // namespace vx::adapters::ftdi
