// The PC's I/O space as the system sees it: a backend answers at the parallel
// port addresses, the platform keeps the interrupt controller's mask register,
// and every access takes at least the time of an ISA bus cycle.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "vxprog/idwriter.h"

namespace vx::platform {

// What answers at an I/O address: real parallel ports or the simulator.
// An address with nothing behind it reads 0xFF and ignores writes.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual std::uint8_t in(std::uint16_t port) = 0;
    virtual void out(std::uint16_t port, std::uint8_t value) = 0;
    // A read of port taken at this point of the line changes, which the
    // backend may answer later, at answer_later(): true when it took it so,
    // false to have it read now with in(). A backend that holds its line
    // changes back (a USB cable) answers a run of them in one go.
    virtual bool in_later(std::uint16_t port) {
        (void)port;
        return false;
    }
    // The reads taken later, answered in the order they were taken: each
    // value, and when it was taken at the lines on the port space's clock
    // (0: the moment it was asked for).
    struct LateAnswer {
        std::uint8_t value;
        std::uint64_t t_us;
    };
    virtual void answer_later(std::vector<LateAnswer>& answers) { (void)answers; }
    // When the last access reached the lines, on the port space's clock, for
    // a backend that keeps their time itself (a cable's stream); 0: when it
    // returned.
    virtual std::uint64_t at_lines_us() const { return 0; }
    // A wait of ms milliseconds after the accesses so far. A backend whose
    // line changes take their time to reach the connector (a USB cable)
    // counts the wait from the moment they got there.
    virtual void wait_ms(Clock& clock, unsigned ms) { clock.delay_ms(ms); }
    // A wait of ms milliseconds that no wiring's pace shortens (a clip's
    // waits are the chip's, not the ID writer's; see platform/lines/).
    virtual void hold_ms(Clock& clock, unsigned ms) { wait_ms(clock, ms); }
    // The adapter's lines are on a clip on the chip, not on an ID writer.
    virtual bool clip() const { return false; }
    // A device stands behind some base (a port, a cable, a header). false:
    // the adapter could have none, every base is lines that answer nothing,
    // and diagnostics() says why.
    virtual bool opened() const { return true; }
    // The program is about to wait for a key: a backend that holds line
    // changes back sends them now.
    virtual void settle() {}
    // What went wrong with the hardware during the run, one line each, for
    // standard error once the terminal is restored.
    virtual std::vector<std::string> diagnostics() const { return {}; }
    // What stands behind the port at base, as an operator names it (a
    // device file, say), for the trace's header; empty when there is
    // nothing more to say than the base.
    virtual std::string device_at(std::uint16_t base) const {
        (void)base;
        return {};
    }
    // What the adapter found out about the device behind the port at base
    // when it opened it, one line each (a cable's clock).
    virtual std::vector<std::string> facts_at(std::uint16_t base) const {
        (void)base;
        return {};
    }
};

// Sees every byte access after it happened, with the clock's time stamp.
class PortObserver {
public:
    virtual ~PortObserver() = default;
    virtual void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) = 0;
    virtual void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t_us) = 0;
};

class PortSpace {
public:
    static constexpr std::uint16_t pic_mask_port = idwriter::pic_mask_port;

    PortSpace(PortBackend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

    std::uint8_t in(std::uint16_t port);
    void out(std::uint16_t port, std::uint8_t value);
    std::uint16_t in16(std::uint16_t port);
    // A read whose result lands in slot by samples_due() (vxprog/conio.h).
    // Observers see every access in its order, the later reads with their
    // values: while any is unanswered, what they would see is held back.
    void sample(std::uint16_t port, std::uint8_t mask, std::uint32_t& slot, std::uint32_t bit);
    void samples_due();
    void out16(std::uint16_t port, std::uint16_t value);
    void wait_ms(unsigned ms) { backend_.wait_ms(clock_, ms); }
    void hold_ms(unsigned ms) { backend_.hold_ms(clock_, ms); }
    bool clip() const { return backend_.clip(); }
    // A key wait: the samples still unanswered land first.
    void settle() {
        samples_due();
        backend_.settle();
    }

    // Observers see accesses in the order they were added.
    void observe(PortObserver* observer) { observers_.push_back(observer); }
    // Under Linux no backend touches the real interrupt controller: its mask
    // register is kept here.
    std::uint8_t pic_mask() const { return pic_mask_; }
    void set_pic_mask(std::uint8_t value) { pic_mask_ = value; }

private:
    struct Held {
        bool in;
        std::uint16_t port;
        std::uint8_t value;
        std::uint64_t t_us;
    };
    struct Pending {
        std::size_t held;  // its access among held_
        std::uint8_t mask;
        std::uint32_t* slot;
        std::uint32_t bit;
    };
    void seen(bool in, std::uint16_t port, std::uint8_t value);
    std::uint64_t stamp();

    PortBackend& backend_;
    Clock& clock_;
    std::vector<PortObserver*> observers_;
    std::vector<Held> held_;
    std::vector<Pending> pending_;
    std::vector<PortBackend::LateAnswer> answers_;
    std::uint8_t pic_mask_ = 0x00;
};

}  // namespace vx::platform
