// What -v and -vv tell of the lines, from the port writes and reads that
// every adapter carries: the probe's answers at each base and the pager's
// supply coming on (the narrative), and each command sent to the 93C46 with
// its address and the word written or read (the detail), decoded from the
// lines as the chip sees them.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ports.h"
#include "trace/line_follower.h"

namespace vx::platform {

class LineVoice final : public PortObserver, private LineFollower::Listener {
public:
    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) override;

private:
    void followed(std::uint16_t base, const LineLevels& lines, std::uint64_t t_us) override;
    void changed(char id, bool level, const LineLevels& before, const LineLevels& lines, std::uint64_t t_us) override;
    void command_done(const LineLevels& lines);

    LineFollower follower_{*this};
    // The probe: the last value written to each base, a base whose echo
    // is awaited, and the presence loop's levels read at each.
    std::map<std::uint16_t, std::uint8_t> data_;
    std::uint16_t echo_awaited_ = 0;
    std::map<std::uint16_t, bool> loop_low_;  // LOOP_IN read with LOOP_OUT low
    // The command under CS: the bits DI gave at each rising SK, the levels
    // DO read at each falling one.
    bool open_ = false;
    std::vector<bool> di_, do_;
};

}  // namespace vx::platform
