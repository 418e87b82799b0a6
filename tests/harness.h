// Runs the real program in-process on the headless front end, the simulated
// ID writer and the virtual clock. The program runs on a thread of its own and
// hands over at every key wait, so a test presses keys one after the other and
// looks at the screen, the port log and the clock in between.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "sim/bench_config.h"
#include "sim/microwire.h"
#include "sim/pager.h"
#include "sim/sim_bus.h"
#include "vxprog/pc_keys.h"

namespace vx::test {

struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    std::uint64_t t_us;
};

struct HarnessOptions {
    std::vector<sim::SimPort> ports{{0x378, sim::SimDevice::adapter}};
    // Answers the I/O space in place of the simulated ports when set.
    platform::PortBackend* backend = nullptr;
    // When set, the harness builds the pager (EEPROM, image file, write
    // cycle time, faults) from these settings on its own virtual clock;
    // without it the adapter has no pager. A refused image file throws
    // std::runtime_error.
    std::optional<sim::PagerConfig> sim;
    // Further observers of the port space (a line trace, say), after the harness's own log.
    std::vector<platform::PortObserver*> observers;
    std::uint8_t normal_attribute = 7;
    std::uint8_t pic_mask = 0x00;
    platform::SystemSettings system;
};

class Harness : public platform::PortObserver {
public:
    explicit Harness(HarnessOptions options = {});
    ~Harness() override;

    // Runs the program up to its first key wait (or its end).
    void start();
    void press(int code);          // a plain key
    void extended(int scan);       // 0, then the scan code
    void type(const std::string& text);
    // A paste as a terminal with bracketed paste gives it: one key.
    void paste(const std::string& text);
    // Ends the run as a closed terminal would, through the program's own way out.
    void hang_up();

    bool finished() { return front_.finished(); }
    int status() const { return status_; }

    const platform::CellScreen& screen() const { return machine_.screen; }
    std::string text(int row) const;                   // 80 characters
    std::string text(int x, int y, int length) const;  // part of a row
    std::uint8_t attr(int x, int y) const { return screen().at(x, y).attr; }
    std::uint64_t beeps() const { return screen().beeps(); }
    int cursor_x() const { return screen().cursor_x(); }
    int cursor_y() const { return screen().cursor_y(); }

    const std::vector<Access>& log() const { return log_; }
    void clear_log() { log_.clear(); }
    std::uint8_t pic_mask() const { return machine_.ports.pic_mask(); }
    platform::VirtualClock& clock() { return clock_; }
    sim::SimBus& bus() { return bus_; }
    // The pager built from HarnessOptions::sim, else nullptr.
    sim::Pager* pager() { return pager_.get(); }
    platform::HeadlessFrontEnd& front() { return front_; }

    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;

private:
    void push(platform::Key key);
    static platform::PortBackend& pick(HarnessOptions& options, sim::SimBus& bus);

    platform::VirtualClock clock_;
    platform::HeadlessFrontEnd front_{true};
    std::unique_ptr<sim::Pager> pager_;
    sim::SimBus bus_;
    platform::Machine machine_;
    std::vector<Access> log_;
    std::thread thread_;
    int status_ = -1;
    bool started_ = false;
};

}  // namespace vx::test
