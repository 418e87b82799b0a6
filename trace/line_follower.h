// The ID writer's lines as the port writes and reads show them: the data
// register of the port at which the pager's supply (data bits 4 and 5 both
// high) is switched on is followed from that moment, and each change of
// DI (data bit 0), CS (bit 2) and SK (bit 3) is told in the order a decoder
// needs (DI before a rising SK, CS around the clocks of its command); DO
// (status bit 5) is known only at the program's status reads, and told
// where it differs from the level before.
#pragma once
#include <cstdint>
#include <map>

#include "trace/vcd_file.h"

namespace vx::platform {

class LineFollower {
public:
    class Listener {
    public:
        virtual ~Listener() = default;
        // The port is followed from now, with these levels.
        virtual void followed(std::uint16_t base, const LineLevels& lines, std::uint64_t t_us) = 0;
        // One line changed; lines are the levels after it, before those before.
        virtual void changed(char id, bool level, const LineLevels& before, const LineLevels& lines,
                             std::uint64_t t_us) = 0;
    };
    explicit LineFollower(Listener& listener) : listener_(listener) {}

    void out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us);
    void in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us);

    bool following() const { return following_; }
    std::uint16_t base() const { return base_; }
    const LineLevels& lines() const { return lines_; }

private:
    void line(char id, bool level, LineLevels& before, std::uint64_t t_us);

    Listener& listener_;
    bool following_ = false;
    std::uint16_t base_ = 0;
    LineLevels lines_;
    std::map<std::uint16_t, bool> do_before_;  // DO at status reads before the port is known
};

}  // namespace vx::platform
