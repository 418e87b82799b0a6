// Faults of the bench, put between the ID writer and the pager's EEPROM so
// that a failure can be made to happen and repeat.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "sim/eeprom93c46.h"
#include "sim/microwire.h"

namespace vx::sim {

// The pager's contact with the adapter. After the N-th completed word write
// since start, unplug: the pager is gone (its EEPROM loses the supply that
// came through the adapter, DO floats, nothing reaches the chip again);
// glitch: the supply drops for a moment, so the chip comes back as at
// power-up, write-disabled until the next EWEN. 0 or less: never.
class ContactFaults final : public MicrowireChip {
public:
    ContactFaults(Eeprom93C46& chip, long unplug_after, long glitch_after)
        : chip_(chip), unplug_after_(unplug_after), glitch_after_(glitch_after) {}

    void set_lines(bool powered, bool cs, bool sk, bool di) override;
    int data_out() override;

    bool unplugged() const { return unplugged_; }
    bool glitched() const { return glitched_; }

private:
    void check();

    Eeprom93C46& chip_;
    const long unplug_after_, glitch_after_;
    bool unplugged_ = false, glitched_ = false;
    bool powered_ = false, cs_ = false, sk_ = false, di_ = false;
};

// The DO input at the adapter, after its pull-up: held at a level, and/or
// each level a status read sees inverted with a probability, from a
// generator seeded so that a run repeats.
class DataOutFaults final : public MicrowireChip {
public:
    // pager: what the adapter's lines reach, or nullptr for nothing.
    // stuck: 0 or 1, or -1 for none. flip_rate: 0 for none, up to 1.
    // misreads: the counts (from 1) of the driven levels seen inverted.
    DataOutFaults(MicrowireChip* pager, int stuck, double flip_rate, std::uint32_t seed,
                  std::vector<unsigned long> misreads = {});

    void set_lines(bool powered, bool cs, bool sk, bool di) override;
    int data_out() override;

    unsigned long flips() const { return flips_; }

private:
    MicrowireChip* pager_;
    const int stuck_;
    const std::uint64_t flip_below_;  // a draw under this inverts the level
    std::mt19937 generator_;
    unsigned long flips_ = 0;
    const std::vector<unsigned long> misreads_;
    unsigned long driven_ = 0;
};

}  // namespace vx::sim
