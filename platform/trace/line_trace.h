// A trace of the ID writer's lines as a VCD file (timescale 1 us; signals
// CS, SK, DI and DO; levels 0 and 1), for PulseView or GTKWave and their
// Microwire / 93xx decoders.
//
// It follows the port at which the pager's supply (data bits 4 and 5 both
// high) is switched on, from that moment: the levels then stand at #0, and
// every later change of CS (data bit 2), SK (bit 3) and DI (bit 0) follows
// with the time of the platform clock. DO (status bit 5) is known only when
// the program reads the status register, so it is recorded at those reads,
// when it differs from the last level recorded. Each change is stamped later
// than the one before it, one tick later where the clock has not moved, so
// that two lines changed one after the other keep their order for a decoder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace vx::platform {

class LineTrace final : public PortObserver {
public:
    // Opens (or creates) the file, and leaves what it holds as it is until
    // begin(), so that a start that fails later keeps the last run's trace.
    // Returns nullptr and says why in error when the path cannot be a trace.
    static std::unique_ptr<LineTrace> open(const std::string& path, std::string& error);
    // Empties the file and writes the VCD header, once the program has
    // started; false with error set when that fails. Lines are recorded only
    // after it.
    bool begin(std::string& error);
    ~LineTrace() override;
    LineTrace(const LineTrace&) = delete;
    LineTrace& operator=(const LineTrace&) = delete;

    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;

    // Writes out what is buffered and closes the file. A failure here, or
    // any write that failed during the run, is kept for diagnostics().
    void close();
    std::vector<std::string> diagnostics() const { return diagnostics_; }

    const std::string& path() const { return path_; }
    // The data register followed, once the supply has been switched on.
    bool following() const { return following_; }
    std::uint16_t base() const { return base_; }

private:
    LineTrace(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    void follow(std::uint16_t base, std::uint8_t data);
    void change(char id, bool level, std::uint64_t t_us);
    void put(const char* text);
    void fail(const std::string& what, int error_number);

    std::string path_;
    int fd_;                     // until begin()
    std::FILE* file_ = nullptr;  // from begin() to close()
    bool following_ = false;
    std::uint16_t base_ = 0;
    bool cs_ = false, sk_ = false, di_ = false, do_ = true;
    std::uint64_t last_t_us_ = 0;
    std::map<std::uint16_t, bool> do_before_;  // DO at status reads before the port is known
    bool failed_ = false;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::platform
