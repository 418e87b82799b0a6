// A 93C46 serial EEPROM in its x16 organisation (64 words of 16 bits), as the
// pager carries it: the Microwire state machine, the self-timed write cycle
// with its ready/busy display on DO, the write-enable latch, and the supply
// taken from the adapter's data lines.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/format.h"
#include "platform/clock.h"
#include "sim/microwire.h"

namespace vx::sim {

using Words = image::Words;

// Where the chip's cells persist beyond the run (the virtual pager's image
// file). A write cycle completes only once its result has been stored.
class WordStore {
public:
    virtual ~WordStore() = default;
    // Makes words the stored content. On failure keeps the old content and
    // remembers why, for the report at the end of the run.
    virtual bool store(const Words& words) = 0;
};

// Something a careful look at the lines would call wrong. Each is recorded
// with the time it happened; none stops the chip.
struct ProtocolFault {
    enum class Kind {
        cut_short,       // CS fell before the command (or its data) was complete
        write_disabled,  // a write or erase arrived while writing was disabled: ignored
        busy,            // a start bit arrived during a write cycle: ignored
        extra_clock,     // SK rose after the command had all its bits
        setup,           // CS moved together with SK, or DI with the rising SK edge
    };
    Kind kind;
    std::uint64_t t_us;
    std::string what;
};

const char* fault_kind_name(ProtocolFault::Kind kind);

class Eeprom93C46 final : public MicrowireChip {
public:
    static constexpr int word_count = image::word_count;
    static constexpr unsigned default_twp_us = 3000;
    // What is read on DO after a rising SK edge of a READ (the dummy 0 after
    // the last address bit, each data bit after its edge) is valid this long
    // after the edge; until then DO shows what it showed before (undriven
    // before the dummy bit). The datasheets' output delay reaches 1 us at low
    // supply, and the adapter's cable settles through the pull-up after it;
    // it is longer than one port access, so a sample straight after the edge
    // sees the old level.
    static constexpr std::uint64_t output_delay_us = 2;
    // The ready/busy status is valid this long after CS rises (tSV, 1 us at
    // low supply); a read sooner sees DO undriven.
    static constexpr std::uint64_t status_valid_us = 1;

    // An erased chip (every word 0xFFFF) unless words are given. store, when
    // given, receives the new content at the end of every write cycle.
    explicit Eeprom93C46(platform::Clock& clock, unsigned twp_us = default_twp_us, WordStore* store = nullptr);
    Eeprom93C46(platform::Clock& clock, unsigned twp_us, const Words& words, WordStore* store);

    void set_lines(bool powered, bool cs, bool sk, bool di) override;
    int data_out() override;

    // For tests and the fault injectors. These first let a write cycle that
    // has run its time complete, as the real chip does on its own.
    std::uint16_t word(int n);
    const Words& words();
    // Changes a cell directly, as a programmer in a socket would; the image
    // file is not touched.
    void set_word(int n, std::uint16_t value);
    bool write_enabled();
    bool busy();
    bool powered() const { return powered_; }
    // Write cycles (WRITE, ERASE, ERAL, WRAL) that stored their result.
    unsigned long completed_writes();
    // Write cycles that failed because their result could not be stored.
    unsigned long failed_writes() const { return failed_writes_; }
    unsigned twp_us() const { return twp_us_; }

    const std::vector<ProtocolFault>& faults() const { return faults_; }
    void clear_faults() { faults_.clear(); }

private:
    enum class Phase {
        idle,     // waiting for the start bit (leading zeros are ignored)
        command,  // taking the two opcode and six address bits
        data,     // taking the 16 data bits of WRITE or WRAL
        read,     // putting words out on DO
        done,     // all bits taken; waiting for CS to fall
        ignore,   // a command that came while busy; ignored until CS falls
    };
    enum class Op { none, write, erase, eral, wral };

    void settle();
    void power_up();
    void power_down();
    void cs_rose();
    void cs_fell();
    void sk_rose(bool di);
    void decode();
    void drive(int level);
    void fault(ProtocolFault::Kind kind, std::string what);
    static std::string op_name(Op op, int address);

    platform::Clock& clock_;
    const unsigned twp_us_;
    WordStore* store_;
    Words words_;

    bool powered_ = false;
    bool cs_ = false, sk_ = false, di_ = false;
    bool write_enabled_ = false;

    Phase phase_ = Phase::idle;
    int bits_ = 0;              // bits taken in the current phase
    std::uint16_t shift_ = 0;   // the bits taken, last one in bit 0
    Op op_ = Op::none;          // the write or erase that CS falling will start
    int address_ = 0;
    std::uint16_t data_ = 0;
    int read_address_ = 0;
    int read_bit_ = 0;          // data bits of the current word already on DO
    int out_ = -1;              // DO while reading: 0, 1, or -1 undriven
    int out_before_ = -1;       // DO until the output delay after the last edge is over
    std::uint64_t out_edge_us_ = 0;
    std::uint64_t cs_rose_us_ = 0;
    bool extra_flagged_ = false;

    // The self-timed write cycle. It runs whatever CS does; with CS high DO
    // shows 0 while it runs and 1 once it is over, until the next start bit.
    bool cycling_ = false;
    bool cycle_failed_ = false;  // its result could not be stored: busy until CS falls
    std::uint64_t cycle_end_us_ = 0;
    Op cycle_op_ = Op::none;
    int cycle_address_ = 0;
    std::uint16_t cycle_data_ = 0;
    bool show_status_ = false;

    unsigned long completed_writes_ = 0;
    unsigned long failed_writes_ = 0;
    std::vector<ProtocolFault> faults_;
};

}  // namespace vx::sim
