// The command line's way to the pager: the adapter that the settings name,
// and the system's own link over it (probe, idle levels, word READ and
// WRITE, EWEN, EWDS, the exit sequence), with the same waits as the screen.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/image_io.h"
#include "app/program_settings.h"
#include "app/wiring.h"
#include "platform/machine.h"

namespace vx::cli {

class Session {
public:
    // Reads the settings and opens the adapter; nothing is touched when it
    // fails (the error says why).
    // With the adapter that the settings name, or row.
    static std::unique_ptr<Session> open(const app::ProgramSettings& settings, std::string& error,
                                         const platform::AdapterRow* row = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The probe as start-up runs it, then the idle levels with the pager's
    // supply on. False: no ID writer answered.
    bool start();
    std::uint16_t base() const { return base_; }
    // The device behind the base for an adapter that is a device of its
    // own (the GPIO chip's path and label, the cable's bus, device and
    // serial); empty for a parallel port and the simulator.
    std::string device() const;
    // The exit sequence's line changes; the supply goes off.
    void finish();
    // After a probe that found no ID writer: the exit sequence's line
    // changes on each candidate that the probe took to its end (its data
    // register holds the probe's last pattern), for a listing that should
    // leave the lines low. Start-up and the other commands keep what the
    // probe wrote.
    void release_probed();

    const std::optional<std::uint32_t>& unlock_code() const { return machine_->settings.unlock_code; }
    // Words 19 to 21 as the lock check reads them: true when word 19 holds
    // the lock marker.
    bool locked();

    // Called after each word: the words done so far; false stops the run.
    using Step = std::function<bool(int done)>;
    // The words [first, first + count) with the 50 ms lead-in and the close
    // of every read. False when step stopped it.
    bool read_words(int first, int count, Image& image, const Step& step);
    void enable_writes();
    void disable_writes();
    void wait_ms(unsigned ms);
    // False when the ready poll ran out.
    bool write_word(int word, std::uint16_t value);
    // The chip put its dummy 0 on DO in every READ since start: a 1 there is
    // an ID writer with no chip behind it.
    bool chip_answered() const;

    double seconds() const;
    // Standard-error lines of the adapter and the trace.
    void report();
    // The same lines, for a listing.
    std::vector<std::string> notes() const;

private:
    Session() = default;

    app::Wiring wiring_;
    std::unique_ptr<platform::FrontEnd> front_;
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::MachineScope> scope_;
    std::uint16_t base_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool answered_ = true;
    std::uint64_t t0_us_ = 0;
};

}  // namespace vx::cli
