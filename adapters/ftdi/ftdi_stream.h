// The ID writer's lines on an FTDI chip in synchronous bit-bang mode, with
// the waits kept by the chip's own clock. Every line change and every wait
// is a run of bytes in one stream: a change is one byte, a wait the bytes
// that hold the lines as they stand for as many ticks as it lasts at the
// fastest the chip's clock can run. The chip puts the bytes out one tick
// apart and no sooner than they arrive, so a host that is late only makes
// a wait longer (the chip's buffer runs dry and the pins hold), never
// shorter.
//
// DO is the sample the chip takes just before the byte that follows the
// wait. A sample the system wants only at its due point (the bits of a
// READ) adds that byte to the queue and nothing more: a whole exchange goes
// out as one stream, and its answers are taken at the due point. A read of
// the status register that must answer at once (a ready poll, which decides
// what comes next) adds the byte, sends what is queued and takes the sample
// back; reads with nothing between them take their samples from one chunk
// of bytes sent at once, one tick apart, so that a poll of N reads still
// samples the pins N times.
//
// Changes and waits are queued until a read needs them, a queue's worth is
// there, the samples are due, or the program is about to wait for a key
// (settle). Nothing is sent that the system did not ask for: the bytes are
// its changes, its waits and its samples, and the padding that holds the
// lines as they stand until a packet of answers is whole.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_clock.h"
#include "adapters/ftdi/ftdi_link.h"
#include "platform/lines/line_driver.h"
#include "platform/lines/pin_map.h"

namespace vx::adapters::ftdi {

// The rate asked of libftdi in cable timing, which multiplies it by 4 in
// bit-bang mode, and the bit-bang clock runs at 16 times the baud rate
// (FTDI AN232R-01). Both rates divide their base exactly, so the chip runs
// the rate asked and not only one within libftdi's 5 %.
//
// H parts: 2000, 8000 Bd, the divisor 1500 of the 12 MHz base: 128 kHz, a
// tick of 7.8125 us; their 1 kB receive buffer holds 8 ms of it.
// FT232R: 1000, 4000 Bd, the divisor 750 of its 3 MHz base: 64 kHz, a tick
// of 15.625 us. Its receive buffer holds 128 bytes, 2 ms at this rate: the
// longest the chip can go on clocking while the host, one transfer at a
// time on a bus of 1 ms frames, reads the answers before it writes again.
int stream_rate(Chip chip);

struct StreamTiming {
    double tick_ns;           // nominal, from the divisor sent
    double tolerance;         // the chip's clock may run this much fast (0.0025: 0.25 %)
    double fastest_ns;        // the shortest tick the facts allow: waits are counted in it
    std::size_t chip_buffers;  // bytes the chip holds both ways, receive and transmit buffers together
    std::uint64_t keep_unclocked;  // bytes left unanswered while the stream runs
    int packet;                // data bytes of an IN packet
    bool pad_packets;          // a read's samples are made whole packets
};

// What the cable's clock gives for its stream rate on a chip at 16 x,
// unchecked.
StreamTiming stream_timing(Chip chip);
// And as the check of the clock found it: the nominal tick of the ratio
// decided, the waits counted at the fastest rate the check allows.
StreamTiming stream_timing(Chip chip, const ClockFinding& found);
// The ticks a wait of us microseconds takes at the fastest the clock runs.
std::uint64_t wait_ticks(const StreamTiming& timing, std::uint64_t us);

class FtdiStream final : public platform::LineDriver {
public:
    // link: open, in synchronous bit-bang mode at the stream's rate, with
    // the bytes the check of its clock sent (the first, every line low,
    // among them) all answered. clock: the host's, for the one pause of a
    // read (until the chip can have clocked the sample it asks for).
    FtdiStream(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins,
               platform::Clock& clock, const ClockFinding& found);
    ~FtdiStream() override;
    FtdiStream(const FtdiStream&) = delete;
    FtdiStream& operator=(const FtdiStream&) = delete;

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    bool sample_later() override;
    void samples_due(std::vector<LateSample>& samples) override;
    void wait_ms(platform::Clock& clock, unsigned ms) override { wait_us(clock, ms * 1000); }
    void wait_us(platform::Clock& clock, unsigned us) override;
    void settle() override;
    std::uint64_t at_pins_us() const override { return stamp_us_; }
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device() const override { return name_; }
    std::vector<std::string> facts() const override { return {name_ + ": " + clock_line(found_)}; }

    // For the tests: each wait this many ticks short of what it needs, and
    // where the stream's position of every sample used goes (the first byte,
    // sent by the open, is position 0; the check's bytes follow it).
    unsigned ticks_short = 0;
    std::vector<std::uint64_t>* sample_log = nullptr;
    const StreamTiming& timing() const { return timing_; }
    const ClockFinding& clock_found() const { return found_; }
    unsigned long writes() const { return writes_; }
    // The times the program waited on the answers it needed: a status read
    // that answers at once, or samples due.
    unsigned long answers_awaited() const { return awaited_; }

private:
    std::uint64_t position() const { return sent_ + queue_.size(); }
    void append(std::uint8_t byte);
    void flush();
    bool answers_to(std::uint64_t pos, bool all = true);
    void ask_through(std::uint64_t pos, bool pad_after);
    std::uint8_t low_of(std::uint8_t pins) const;
    void stamp(std::uint64_t pos, bool queued_now);
    std::uint8_t sample_at(std::uint64_t pos);
    void forget_samples();
    void fail(const char* what);

    std::unique_ptr<Link> link_;
    std::string name_;
    std::vector<platform::PinAssignment> pins_;
    platform::Clock& clock_;
    ClockFinding found_;
    StreamTiming timing_;
    std::vector<std::uint8_t> queue_;   // bytes not yet sent
    std::uint64_t sent_;                // bytes sent (the open's and the check's first)
    std::uint64_t answered_;            // answers read
    std::vector<std::uint8_t> answers_; // answers read and not yet used, from position answers_from_
    std::uint64_t answers_from_ = 0;
    std::uint64_t keep_from_ = ~std::uint64_t{0};      // answers before this are dropped as they come
    std::uint8_t current_ = 0;
    std::uint64_t change_at_ = 0;       // the position of the last change
    std::uint64_t waited_us_ = 0;       // the waits asked since it
    std::uint64_t spare_next_ = 0, spare_end_ = 0;  // samples of a poll chunk not yet used
    unsigned reads_in_a_row_ = 0;
    // The samples taken later: their positions, and the answers of those
    // read so far (late_pins_[k] is the pins at later_[k]).
    std::vector<std::uint64_t> later_;
    std::vector<std::uint8_t> late_pins_;
    // Where the last change or sample stands at the pins on the host's
    // clock: its stream position, one tick a byte after the one before, and
    // no sooner than the host queued it.
    std::uint64_t stamp_pos_ = 0, stamp_us_ = 0;
    double stamp_exact_us_ = 0;
    unsigned long writes_ = 0, awaited_ = 0;
    int read_chunk_ = 4096, chunk_set_ = 4096;
    bool held_back_ = false;  // a read asked for fewer answers than were due  // the size of the bulk reads wanted, and as set
    bool failed_ = false;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::adapters::ftdi
