// The programmer's lines on the CH341A board's D lines, through the UIO
// stream: every line change is a command that sets D0 to D5, every wait is
// the board's own waits of up to 63 us, counted at the shortest the check
// at open allows, and a status read is a read of D7 to D0 that the board
// makes in the stream after the waits before it. Changes, waits and the
// samples the system takes later are gathered into packets and go out when
// the samples are due, when a transfer's worth is there, when the board's
// 32 bytes of reads would be full, when a read must return at once (the
// ready poll), or when the program is about to wait for a key (settle);
// the board runs them at its own pace, so a host that is late only makes a
// wait longer.
//
// Reads with nothing between them but the same wait (a ready poll) take
// their samples from chunks that the board reads one after the other, that
// wait apart, growing up to 16: a poll of N reads still samples the pins N
// times, each at least the wait after the one before, and the lines stand
// still meanwhile. No clock and no change goes out that the system did not
// make.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_delay.h"
#include "adapters/ch341a/ch341a_link.h"
#include "adapters/ch341a/ch341a_uio.h"
#include "platform/lines/line_driver.h"
#include "platform/lines/pin_map.h"

namespace vx::adapters::ch341a {

class Ch341aLines final : public platform::LineDriver {
public:
    // link: open, its D lines set (every output low, D0 first), the check of
    // its wait done. name: the board as board_name() gives it.
    Ch341aLines(std::unique_ptr<Link> link, std::string name, std::vector<platform::PinAssignment> pins,
                const DelayFinding& found);
    // Drives every output low (D0 first among them), sends what is
    // gathered and closes the device.
    ~Ch341aLines() override;
    Ch341aLines(const Ch341aLines&) = delete;
    Ch341aLines& operator=(const Ch341aLines&) = delete;

    void drive(std::uint8_t data) override;
    std::uint8_t low_inputs() override;
    bool sample_later() override;
    void samples_due(std::vector<LateSample>& samples) override;
    void wait_ms(platform::Clock& clock, unsigned ms) override;
    void wait_us(platform::Clock& clock, unsigned us) override;
    void settle() override;
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device() const override { return name_; }
    std::vector<std::string> facts() const override { return {name_ + ": " + delay_line(found_)}; }

    // For the tests: each wait this many of the board's microseconds short
    // of what it needs.
    unsigned us_short = 0;
    unsigned long transfers() const { return transfers_; }
    // The board's microseconds a wait of us takes at the shortest the
    // board's microsecond is counted.
    std::uint64_t board_us(std::uint64_t us) const;

private:
    void send();
    void put_wait();
    bool read_back();
    std::uint8_t low_of(std::uint8_t pins) const;
    void fail(const std::string& what);

    std::unique_ptr<Link> link_;
    std::string name_;
    std::vector<platform::PinAssignment> pins_;
    DelayFinding found_;
    UioPackets queue_;
    std::size_t unread_ = 0;          // reads sent whose bytes are not yet read
    std::vector<std::uint8_t> got_;   // bytes read, not yet handed on
    std::uint64_t wait_us_ = 0;       // the board's microseconds asked since the last command
    // A poll's samples not yet used, each spare_gap_us_ after the one before.
    std::vector<std::uint8_t> spare_;
    std::size_t spare_next_ = 0;
    std::uint64_t spare_gap_us_ = 0;
    unsigned reads_in_a_row_ = 0;
    std::uint8_t current_ = 0;
    unsigned long transfers_ = 0;
    bool failed_ = false;
    std::vector<std::string> diagnostics_;
};

// The D lines a pin map drives.
std::uint8_t output_lines(const std::vector<platform::PinAssignment>& pins);

}  // namespace vx::adapters::ch341a
