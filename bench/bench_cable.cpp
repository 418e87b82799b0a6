// An F1 and an F4 through the GPIO and FTDI adapters on their fakes, on the
// virtual clock: how long each takes against the waits the system asks for,
// the USB transfers of the cable, and whether every wait was kept at the
// pins (from the fake's time stamps). Run by hand: bench_cable
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/core.h"
#include "adapters/ftdi/ftdi_open.h"
#include "adapters/gpio/gpio_open.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/eeprom93c46.h"
#include "tests/cable_writer.h"
#include "tests/chip_timing_check.h"
#include "tests/ftdi_fake.h"
#include "tests/hw_fake_sys.h"
#include "tests/wait_check.h"

namespace {

using namespace vx;

struct Span {
    std::uint64_t t0 = 0, t1 = 0;
    std::size_t e0 = 0, e1 = 0;
    unsigned long x0 = 0, x1 = 0;  // transfers
    unsigned long w0 = 0, w1 = 0, r0 = 0, r1 = 0, c0 = 0, c1 = 0;  // bulk writes, bulk reads, control requests
};

struct Outcome {
    Span f1, f4;
    test::WaitReport waits;
    bool write_ok = false, read_ok = false;
    std::string note;
};

// Presses F1, Enter, F4, Enter, Esc and notes the time, the waits and the
// transfers at each key wait.
void session(platform::PortBackend& backend, platform::VirtualClock& clock, test::WaitLog& log,
             const test::FakeFtdi* usb, Outcome& out) {
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, log, clock);
    for (platform::Key k : {platform::Key{0, 59, false}, platform::Key{13, 0, false}, platform::Key{0, 62, false},
                            platform::Key{13, 0, false}, platform::Key{27, 0, false}})
        front.push(k);
    int wait = 0;
    front.at_wait = [&](const platform::CellScreen& screen) {
        std::string row;
        for (int x = 1; x <= 80; ++x) row += static_cast<char>(screen.at(x, 20).ch);
        if (wait > 3) return;
        Span& s = wait < 2 ? out.f1 : out.f4;
        const bool start = wait % 2 == 0;
        (start ? s.t0 : s.t1) = clock.now_us();
        (start ? s.e0 : s.e1) = log.events.size();
        if (usb) {
            (start ? s.x0 : s.x1) = usb->transfers;
            (start ? s.w0 : s.w1) = usb->write_transfers;
            (start ? s.r0 : s.r1) = usb->read_transfers;
            (start ? s.c0 : s.c1) = usb->control_transfers;
        }
        if (wait == 1) out.write_ok = row.find("Write OK") != std::string::npos;
        if (wait == 3) out.read_ok = row.find("Read OK") != std::string::npos;
        ++wait;
    };
    (void)backend;
    vx::reset_state();
    platform::run_system(machine, vx::main);
}

std::uint64_t waited(const test::WaitLog& log, std::size_t from, std::size_t to) {
    std::uint64_t us = 0;
    for (std::size_t k = from; k < to; ++k)
        if (log.events[k].kind == test::WaitLog::Event::wait) us += std::uint64_t{log.events[k].ms} * 1000;
    return us;
}

void report(const char* name, const test::WaitLog& log, const Outcome& o, bool usb) {
    const std::uint64_t w1 = waited(log, o.f1.e0, o.f1.e1), w4 = waited(log, o.f4.e0, o.f4.e1);
    const double r1 = double(o.f1.t1 - o.f1.t0) / double(w1), r4 = double(o.f4.t1 - o.f4.t0) / double(w4);
    std::printf("%-34s F4 %7.1f ms for %6.1f ms of waits: %.3f", name, (o.f4.t1 - o.f4.t0) / 1000.0, w4 / 1000.0, r4);
    if (usb)
        std::printf(", %lu transfers (%lu writes, %lu reads of answers, %lu reads of the pins)", o.f4.x1 - o.f4.x0,
                    o.f4.w1 - o.f4.w0, o.f4.r1 - o.f4.r0, o.f4.c1 - o.f4.c0);
    std::printf("\n%-34s F1 %7.1f ms for %6.1f ms of waits: %.3f", "", (o.f1.t1 - o.f1.t0) / 1000.0, w1 / 1000.0, r1);
    if (usb) std::printf(", %lu transfers", o.f1.x1 - o.f1.x0);
    std::printf("\n%-34s %s, %s; %lu changes, %lu samples checked: %s (least margin %lld us)%s\n", "",
                o.write_ok ? "Write OK" : "WRITE FAILED", o.read_ok ? "Read OK" : "READ FAILED", o.waits.changes,
                o.waits.samples, o.waits.faults.empty() ? "no wait short" : o.waits.faults.front().c_str(),
                static_cast<long long>(o.waits.least_slack_us), o.note.c_str());
}

// On a clip (VXPROG_PINS=clip) each of the datasheet's minimums is checked
// at the pins instead of the ID writer's waits.
bool run_gpio(const char* name, unsigned cost_us, bool clip = false) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vxprog-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "dev");
    std::ofstream(root / "dev" / "gpiochip0").put('\n');
    platform::VirtualClock clock;
    platform::FakeSys sys(root.string());
    sys.clock = &clock;
    sim::Eeprom93C46 eeprom(clock);
    test::CableWriter writer(clock, &eeprom);
    writer.clip = clip;
    std::vector<std::string> names(64);
    for (int k = 0; k < 28; ++k) names[k] = "GPIO" + std::to_string(k);
    auto& chip = sys.add_gpio_chip("/dev/gpiochip0", "bench", names);
    chip.cost_us = cost_us;
    chip.writer = &writer;
    adapters::gpio::GpioConfig config;
    config.pins = adapters::gpio::default_gpio_pins();
    if (clip) (void)platform::parse_pin_map(adapters::gpio::GpioConfig::clip_pins_text, config.pins);
    std::map<std::string, int> offsets;
    for (const auto& p : config.pins.pins) offsets[p.line] = std::stoi(p.pin.substr(4));
    writer.wire(config.pins, offsets);
    std::string error;
    auto backend = adapters::gpio::open_gpio(config, sys, clock, error);
    if (!backend) {
        std::printf("%s: %s\n", name, error.c_str());
        return false;
    }
    test::WaitLog log(*backend);
    Outcome o;
    session(*backend, clock, log, nullptr, o);
    backend.reset();
    std::filesystem::remove_all(root);
    if (!clip) {
        o.waits = test::check_waits(log.events, config.pins, writer.changes(), chip.samples_us);
        report(name, log, o, false);
        return o.waits.faults.empty() && o.write_ok && o.read_ok;
    }
    const test::ChipTimingReport t = test::check_chip_timing(writer.changes(), writer.do_samples());
    std::printf("%-34s F4 %7.1f ms\n%-34s F1 %7.1f ms, of which %.1f ms are the chip's 60 write cycles of %u us\n", name,
                (o.f4.t1 - o.f4.t0) / 1000.0, "", (o.f1.t1 - o.f1.t0) / 1000.0, 60 * eeprom.twp_us() / 1000.0,
                eeprom.twp_us());
    std::printf("%-34s %s, %s; %lu intervals at the pins checked: %s; shortest SK high %llu us, low %llu us, DO after "
                "SK %llu us, after CS %llu us\n",
                "", o.write_ok ? "Write OK" : "WRITE FAILED", o.read_ok ? "Read OK" : "READ FAILED", t.checked,
                t.faults.empty() ? "none short of its minimum" : t.faults.front().c_str(),
                static_cast<unsigned long long>(t.sk_high), static_cast<unsigned long long>(t.sk_low),
                static_cast<unsigned long long>(t.do_after_sk), static_cast<unsigned long long>(t.do_after_cs));
    return t.faults.empty() && o.write_ok && o.read_ok;
}

bool run_ftdi(const char* name, unsigned transfer_us, adapters::ftdi::Chip kind, double clock_speed) {
    platform::VirtualClock clock;
    auto fake = std::make_unique<test::FakeFtdi>(clock);
    test::FakeFtdi& f = *fake;
    f.transfer_us = transfer_us;
    f.devices[0].device.chip = kind;
    f.answer_room = kind == adapters::ftdi::Chip::r ? 256 : 1024;
    f.clock_speed = clock_speed;
    sim::Eeprom93C46 eeprom(f.chip_clock());
    test::CableWriter writer(f.chip_clock(), &eeprom);
    f.writer = &writer;
    adapters::ftdi::FtdiConfig config;
    config.pins = adapters::ftdi::default_ftdi_pins();
    // The fake answers transfer by transfer, as the host timing uses the
    // chip; the cable's own timing is benched on the chip model
    // (bench_ftdi_stream).
    config.host_timing = true;
    writer.wire(config.pins);
    std::string error;
    auto backend = adapters::ftdi::open_ftdi(config, std::move(fake), clock, error);
    if (!backend) {
        std::printf("%s: %s\n", name, error.c_str());
        return false;
    }
    test::WaitLog log(*backend);
    Outcome o;
    session(*backend, clock, log, &f, o);
    // The fake lives in the backend: its records are read before it goes.
    f.settle();
    o.waits = test::check_waits(log.events, config.pins, writer.changes(), f.samples_us);
    if (!f.misuse.empty()) o.note = "; " + f.misuse.front();
    report(name, log, o, true);
    backend.reset();
    return o.waits.faults.empty() && o.write_ok && o.read_ok;
}

}  // namespace

int main() {
    std::printf("time on the virtual clock against the waits the system asked for\n\n");
    bool ok = true;
    ok &= run_gpio("GPIO, memory-mapped (3 us an ioctl)", 3);
    ok &= run_gpio("GPIO, I2C expander (150 us)", 150);
    ok &= run_gpio("GPIO clip, memory-mapped (3 us)", 3, true);
    ok &= run_gpio("GPIO clip, I2C expander (150 us)", 150, true);
    ok &= run_ftdi("FTDI FT232H, high speed (125 us)", 125, adapters::ftdi::Chip::h232, 1.0);
    ok &= run_ftdi("FTDI FT232R, full speed (1 ms)", 1000, adapters::ftdi::Chip::r, 1.0);
    ok &= run_ftdi("FT232H, its clock 5 % fast", 125, adapters::ftdi::Chip::h232, 1.05);
    ok &= run_ftdi("FT232H, its clock 5 % slow", 125, adapters::ftdi::Chip::h232, 0.95);
    return ok ? 0 : 1;
}
