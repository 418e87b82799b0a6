// A trace of the ID writer's lines as VCD (timescale 1 us; signals CS, SK,
// DI and DO in the scope idwriter; levels 0 and 1), for PulseView or GTKWave
// and their Microwire / 93xx decoders.
//
// It follows the port at which the pager's supply (data bits 4 and 5 both
// high) is switched on, from that moment: the levels then stand at #0, and
// every later change of CS (data bit 2), SK (bit 3) and DI (bit 0) follows
// with the time of the platform clock. DO (status bit 5) is known only when
// the program reads the status register, so it is recorded at those reads,
// when it differs from the last level recorded. Each change is stamped later
// than the one before it, one tick later where the clock has not moved, so
// that two lines changed one after the other keep their order for a decoder.
//
// The header names the program's version, the adapter, the device and the
// base. When the trace goes to a directory, the first file holds the idle
// levels of start-up and the first transaction; each later transaction
// starts a file of its own at the rise of CS for its lock check, with the
// levels of that moment at #0 and its times counted from there; the exit
// sequence ends the last file.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "trace/line_follower.h"
#include "trace/trace_target.h"
#include "trace/transaction_watch.h"
#include "trace/vcd_file.h"

namespace vx::platform {

// What the header says the trace is of.
struct TraceLabel {
    std::string version = "vxprog";
    std::string adapter;  // the adapter's name in the table
    // The device behind a base, as PortBackend::device_at tells it.
    std::function<std::string(std::uint16_t base)> device;
    // The lines are on a clip on the chip: no ID writer, no supply switched.
    bool clip = false;
};

class LineTrace final : public PortObserver, private LineFollower::Listener {
public:
    // Opens (or creates) the file, or checks the directory, and leaves what
    // is there as it is until begin(), so that a start that fails later
    // keeps the last run's trace. Returns nullptr and says why in error
    // when the path cannot take a trace.
    static std::unique_ptr<LineTrace> open(const std::string& path, std::string& error,
                                           TraceTarget::UtcNow now = {});
    // Before begin().
    void label(TraceLabel label) { label_ = std::move(label); }
    // Empties the file (or makes the directory's first) and writes the
    // declarations, once the program has started; false with error set
    // when that fails. Lines are recorded only after it.
    bool begin(std::string& error);
    ~LineTrace() override;
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;

    // Writes out what is buffered and closes the file. A failure here, or
    // any write that failed during the run, is kept for diagnostics().
    void close();
    std::vector<std::string> diagnostics() const;

    // The data register followed, once the supply has been switched on.
    bool following() const { return follower_.following(); }
    std::uint16_t base() const { return follower_.base(); }
    // The files begun so far, in order.
    const std::vector<std::string>& files() const { return files_; }

private:
    explicit LineTrace(std::unique_ptr<TraceTarget> target) : target_(std::move(target)) {}
    struct Change {
        char id;
        bool level;
        std::uint64_t t_us;
    };
    void followed(std::uint16_t base, const LineLevels& lines, std::uint64_t t_us) override;
    void changed(char id, bool level, const LineLevels& before, const LineLevels& lines, std::uint64_t t_us) override;
    void line(char id, bool level, const LineLevels& before, std::uint64_t t_us);
    void write(const Change& c);
    void flush_frame();
    void next_file();
    void end_file();
    std::string comment() const;

    std::unique_ptr<TraceTarget> target_;
    std::unique_ptr<VcdFile> file_;  // from begin() to close()
    TraceLabel label_;
    LineFollower follower_{*this};
    std::string device_;
    LineLevels lines_;

    // Directory mode: one file per transaction.
    TransactionWatch watch_;
    std::vector<Change> frame_;  // a candidate lock check, until its ninth bit
    LineLevels before_frame_;
    bool file_has_transaction_ = false;
    std::uint64_t origin_us_ = 0;  // the run's clock at #0 of the current file
    bool next_failed_ = false;

    std::vector<std::string> files_;
    std::vector<std::string> diagnostics_;  // of the files closed
};

}  // namespace vx::platform
