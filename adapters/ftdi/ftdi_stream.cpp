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
// A full-speed part's reads while the stream runs: three packets, which its
// clock fills in 2.9 ms, each read ending with its last.
constexpr int room_read_packets = 3;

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
    // What stays unclocked in the receive buffer while the answers before
    // it are read: the FT232R's whole 128 bytes (2 ms; the answers read are
    // then surely there), half of an H part's 1 kB (4 ms).
    t.keep_unclocked = high_speed(chip) ? 512 : 128;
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

void FtdiStream::stamp(std::uint64_t pos, bool queued_now) {
    const double ticked = stamp_exact_us_ + static_cast<double>(pos - stamp_pos_) * timing_.tick_ns / 1000;
    stamp_exact_us_ = std::max(queued_now ? static_cast<double>(clock_.now_us()) : 0.0, stamp_us_ ? ticked : 0.0);
    stamp_pos_ = pos;
    stamp_us_ = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(stamp_exact_us_)), 1);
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
    stamp(change_at_, true);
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

bool FtdiStream::answers_to(std::uint64_t pos, bool all) {
    std::uint8_t buffer[4096];
    int empty = 0;
    if (failed_) return false;
    // libftdi keeps what a transfer brings beyond the count asked, and drops
    // it when the size of its reads changes: the size changes only after a
    // read that asked for every answer due.
    if (read_chunk_ != chunk_set_ && !held_back_ && link_->set_read_chunk(read_chunk_) == 0) chunk_set_ = read_chunk_;
    while (answered_ <= pos && !failed_) {
        // Every answer due is asked for, or those up to pos only, when the
        // bytes after it are to keep the chip clocking meanwhile.
        const std::uint64_t due = all ? sent_ - answered_ : pos + 1 - answered_;
        held_back_ = held_back_ || !all;
        if (all) held_back_ = false;
        const int r = link_->read(buffer, static_cast<int>(std::min<std::uint64_t>(due, sizeof buffer)));
        if (r < 0) {
            fail("reading the pins' answers (ftdi_read_data)");
            break;
        }
        // Only the answers from keep_from_ on may still be asked for, and
        // those of the samples taken later.
        for (int k = 0; k < r; ++k) {
            const std::uint64_t at = answered_ + static_cast<std::uint64_t>(k);
            while (late_pins_.size() < later_.size() && later_[late_pins_.size()] == at) late_pins_.push_back(buffer[k]);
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
            // The answers of all but the last bytes sent: those stay in the
            // chip's receive buffer and keep it clocking while this host
            // reads and then writes again. A full-speed part's buffer lasts
            // 2 ms, its transfers 1 ms each: it reads whole packets the chip
            // has surely clocked (its buffer full behind them), a few at a
            // time, so that the read ends as soon as they are in.
            std::uint64_t to = std::max(answered_, sent_ - std::min(unanswered, timing_.keep_unclocked));
            if (timing_.pad_packets) {
                const std::uint64_t packet = static_cast<std::uint64_t>(timing_.packet);
                const std::uint64_t whole = unanswered > timing_.keep_unclocked
                                                ? (unanswered - timing_.keep_unclocked) / packet * packet
                                                : 0;
                read_chunk_ = room_read_packets * (timing_.packet + 2);
                if (!whole) {
                    if (!answers_to(answered_)) break;
                    continue;
                }
                to = answered_ + whole - 1;
            }
            if (!answers_to(to, false)) break;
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

std::uint8_t FtdiStream::low_of(std::uint8_t pins) const {
    std::uint8_t low = 0;
    for (const platform::PinAssignment& p : pins_)
        if (!p.output() && !(pins >> p.number & 1)) low |= p.mask;
    return low;
}

// Sends what is queued and waits until the answer at pos can be read
// without waiting on the latency timer. pad_after: pos is the last byte
// queued, and bytes that hold the lines follow it up to the end of its
// packet.
void FtdiStream::ask_through(std::uint64_t pos, bool pad_after) {
    ++awaited_;
    const std::uint64_t packet = static_cast<std::uint64_t>(timing_.packet);
    if (timing_.pad_packets) {
        // Bytes that hold the lines up to the end of the last packet, so
        // that the packet leaves full, at once, and the read of whole
        // packets ends with it: a packet left short waits for the latency
        // timer. The extra samples serve a poll that follows.
        const std::uint64_t end = position();
        const std::uint64_t due = end - std::min(answered_, end);
        const std::uint64_t pad = (packet - due % packet) % packet;
        for (std::uint64_t k = 0; k < pad; ++k) queue_.push_back(current_);
        if (pad_after) spare_end_ = end + pad;
    }
    flush();
    if (timing_.pad_packets) {
        // At least one packet: nothing due only after a failed write.
        read_chunk_ = static_cast<int>(std::max<std::uint64_t>((sent_ - answered_ + packet - 1) / packet, 1) *
                                       (packet + 2));
    } else if (answered_ <= pos) {
        // A packet holds all a read brings: it is sent at once if the
        // latency timer has run out by the time it is asked for, which it
        // has once the chip has clocked the sample. Asking sooner only
        // brings a packet without it.
        const std::uint64_t ahead = std::min<std::uint64_t>(pos + 1 - answered_, timing_.chip_buffers / 2);
        clock_.delay_until_us(clock_.now_us() +
                              static_cast<std::uint64_t>(static_cast<double>(ahead) * timing_.tick_ns / 1000));
    }
}

bool FtdiStream::sample_later() {
    if (failed_) return false;
    // The sample is the answer to the next byte, whichever it is: the pins
    // as they stand before that byte goes out.
    forget_samples();
    later_.push_back(position());
    stamp(later_.back(), true);
    if (sample_log) sample_log->push_back(later_.back());
    return true;
}

void FtdiStream::samples_due(std::vector<LateSample>& samples) {
    if (later_.empty()) return;
    if (!failed_ && late_pins_.size() < later_.size()) {
        // A byte that holds the lines answers a sample that nothing followed.
        if (later_.back() >= position()) append(current_);
        ask_through(later_.back(), false);
        (void)answers_to(later_.back());
        read_chunk_ = default_read_chunk;
    }
    // A cable that failed reads as one that is not there: no input low.
    for (std::size_t k = 0; k < later_.size(); ++k)
        samples.push_back({k < late_pins_.size() && !failed_ ? low_of(late_pins_[k]) : std::uint8_t{0}, 0});
    later_.clear();
    late_pins_.clear();
}

std::uint8_t FtdiStream::low_inputs() {
    if (failed_) return 0;
    std::uint64_t at;
    if (spare_next_ < spare_end_) {
        at = spare_next_++;
        // Queued with the chunk of the poll's first read.
        stamp(at, false);
    } else {
        // One sample after a wait; a read straight after a read is a poll,
        // whose samples go out in growing chunks, up to a packet's worth.
        const std::uint64_t chunk =
            reads_in_a_row_ == 0 ? 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(timing_.packet), 1u << std::min(reads_in_a_row_, 9u));
        at = position();
        // The answers before it are of no use any more.
        answers_.clear();
        keep_from_ = at;
        for (std::uint64_t k = 0; k < chunk; ++k) queue_.push_back(current_);
        spare_next_ = at + 1;
        spare_end_ = at + chunk;
        stamp(at, true);
        ask_through(at + chunk - 1, true);
    }
    ++reads_in_a_row_;
    if (sample_log) sample_log->push_back(at);
    const std::uint8_t pins = sample_at(at);
    read_chunk_ = default_read_chunk;
    if (failed_) return 0;
    return low_of(pins);
}

void FtdiStream::settle() {
    forget_samples();
    if (failed_) return;
    flush();
    // Every byte sent has gone out on the pins once its answer is back.
    if (sent_ > answered_) (void)answers_to(sent_ - 1);
}

}  // namespace vx::adapters::ftdi
