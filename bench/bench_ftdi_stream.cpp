// The FTDI cable on the chip model, in-process, on the virtual clock: F1 and
// F4 on an FT232R at full speed and an FT232H at high speed, each with its
// bit-bang clock at 16 and at 5 times the baud rate, with the waits
// kept by the cable (a stream at the chip's bit-bang clock) and by the host
// (one transfer a change), each the median of five runs of different bus
// jitter, with the ID writer's wiring and with a clip on the chip (at the
// chip's pace, VXPROG_PINS=clip). Against what the system asks for: F4 against its waits, F1
// against its waits and the least its ready polls can take (the EEPROM's
// write cycle of each word). Whether every wait was kept at the pins, also
// with the host's scheduler late by up to 2 ms before one call in eight.
// CPU: the process's CPU time over the span on the virtual clock, the
// model and the program together (the adapter's share is less).
// Run by hand: bench_ftdi_stream
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_open.h"
#include "adapters/ftdi/ftdi_stream.h"
#include "core/core.h"
#include "platform/headless.h"
#include "platform/lines/chip_timing.h"
#include "platform/lines/clip_lines.h"
#include "platform/lines/port_face.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/eeprom93c46.h"
#include "sim/ftdi/ftdi_chip.h"
#include "tests/cable_writer.h"
#include "tests/ftdi_model_link.h"
#include "tests/wait_check.h"
#include "vxprog/idwriter.h"

namespace {

using namespace vx;

double cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Run {
    double f1_ratio = 0, f4_ratio = 0, f1_ms = 0, f4_ms = 0, f1_need_ms = 0, f4_waits_ms = 0, cpu = 0;
    unsigned long transfers = 0;
    bool ok = false;
    std::string fault;
};

// clip: the chip on a clip on the cable's clip map, at the chip's pace.
Run run(sim::ftdi::Part part, unsigned transfer_us, int ratio, bool host, std::uint32_t seed,
        std::uint64_t host_delay_us, bool clip = false) {
    Run out;
    platform::VirtualClock clock;
    sim::ftdi::Chip chip({part, "A10K3", transfer_us, seed, 1.0, 0x00, ratio});
    sim::Eeprom93C46 eeprom(chip.pins_clock());
    test::CableWriter writer(chip.pins_clock(), &eeprom);
    std::vector<std::uint64_t> ticks, pin_reads, sampled;
    chip.on_pins = [&](std::uint8_t levels, std::uint64_t) { writer.set_pins(levels); };
    chip.read_pin = [&](int pin) { return writer.level(pin); };
    chip.tick_log = &ticks;
    chip.pin_read_log = &pin_reads;
    adapters::ftdi::FtdiConfig config;
    config.pins = adapters::ftdi::default_ftdi_pins();
    config.host_timing = host;
    if (clip) (void)platform::parse_pin_map(adapters::ftdi::FtdiConfig::clip_pins_text, config.pins);
    writer.clip = clip;
    writer.wire(config.pins);
    // Each 1 ms the program asks for lasts this long at the pins.
    const unsigned us_per_ms = clip ? platform::chip_timing::clip_wait_us : 1000;
    auto link = std::make_unique<test::ModelLink>(clock, std::vector<test::ModelLink::Cable>{{1, 4, &chip}});
    test::ModelLink& l = *link;
    std::string error;
    auto backend = adapters::ftdi::open_ftdi(config, std::move(link), clock, error);
    if (!backend) {
        out.fault = error;
        return out;
    }
    l.host_delay_max_us = host_delay_us;
    auto* face = static_cast<platform::PortFace*>(backend.get());
    platform::LineDriver* lines = face->port_at(idwriter::bases[0])->driver();
    if (auto* c = dynamic_cast<platform::ClipLines*>(lines)) lines = &c->pins();
    if (auto* s = dynamic_cast<adapters::ftdi::FtdiStream*>(lines)) s->sample_log = &sampled;
    // The open's own reads (a clip's check of the pull-up) are no status
    // reads of the program.
    pin_reads.clear();

    test::WaitLog log(*backend);
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, log, clock);
    for (platform::Key k : {platform::Key{0, 59, false}, platform::Key{13, 0, false}, platform::Key{0, 62, false},
                            platform::Key{13, 0, false}, platform::Key{27, 0, false}})
        front.push(k);
    std::uint64_t t[4] = {}, cpu[4] = {};
    double c[4] = {};
    std::size_t e[4] = {};
    unsigned long x[4] = {};
    bool write_ok = false, read_ok = false;
    int wait = 0;
    front.at_wait = [&](const platform::CellScreen& screen) {
        if (wait > 3) return;
        std::string row;
        for (int col = 1; col <= 80; ++col) row += static_cast<char>(screen.at(col, 20).ch);
        t[wait] = clock.now_us();
        c[wait] = cpu_s();
        e[wait] = log.events.size();
        x[wait] = l.writes + l.reads + l.controls;
        if (wait == 1) write_ok = row.find("Write OK") != std::string::npos;
        if (wait == 3) read_ok = row.find("Read OK") != std::string::npos;
        ++wait;
    };
    (void)cpu;
    vx::reset_state();
    platform::run_system(machine, vx::main);
    backend.reset();

    auto waits_between = [&](std::size_t from, std::size_t to) {
        std::uint64_t us = 0;
        for (std::size_t k = from; k < to; ++k)
            if (log.events[k].kind == test::WaitLog::Event::wait) us += std::uint64_t{log.events[k].ms} * us_per_ms;
        return us;
    };
    const std::uint64_t w1 = waits_between(e[0], e[1]) + 60ull * eeprom.twp_us();
    const std::uint64_t w4 = waits_between(e[2], e[3]);
    out.f1_ms = double(t[1] - t[0]) / 1000;
    out.f4_ms = double(t[3] - t[2]) / 1000;
    out.f1_need_ms = double(w1) / 1000;
    out.f4_waits_ms = double(w4) / 1000;
    out.f1_ratio = double(t[1] - t[0]) / double(w1);
    out.f4_ratio = double(t[3] - t[2]) / double(w4);
    out.cpu = (c[1] - c[0] + c[3] - c[2]) / (double(t[1] - t[0] + t[3] - t[2]) * 1e-6);
    out.transfers = x[3] - x[2];
    std::vector<std::uint64_t> samples;
    if (host)
        samples = pin_reads;
    else
        for (std::uint64_t p : sampled) samples.push_back(p < ticks.size() ? ticks[p] : ~std::uint64_t{0});
    const test::WaitReport r = test::check_waits(log.events, config.pins, writer.changes(), samples, us_per_ms);
    out.ok = write_ok && read_ok && r.faults.empty() && eeprom.faults().empty();
    if (!r.faults.empty()) out.fault = r.faults.front();
    else if (!write_ok || !read_ok) out.fault = "the transactions failed";
    else if (!eeprom.faults().empty()) out.fault = eeprom.faults().front().what;
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    struct Cable {
        const char* name;
        sim::ftdi::Part part;
        unsigned transfer_us;
    } cables[] = {{"FT232R, full speed (1 ms)", sim::ftdi::Part::ft232r, 1000},
                  {"FT232H, high speed (125 us)", sim::ftdi::Part::ft232h, 125}};
    std::printf("median of five runs on the virtual clock; F4 against its waits, F1 against its waits and its "
                "words' write cycles\n\n");
    std::printf("%-9s %-28s %-5s %-6s %8s %8s %6s %8s %8s %6s %7s %6s  %s\n", "wiring", "cable", "ratio", "timing",
                "F4 ms", "waits", "F4", "F1 ms", "needs", "F1", "F4 xfer", "CPU",
                "waits at the pins, also with the host late by 2 ms");
    bool ok = true;
    for (const bool clip : {false, true})
        for (const Cable& cable : cables)
            for (int ratio : {16, 5})
                for (bool host : {false, true}) {
                    std::vector<double> r1, r4, m1, m4, cpu, xf;
                    Run last;
                    std::string faults;
                    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
                        last = run(cable.part, cable.transfer_us, ratio, host, seed, 0, clip);
                        r1.push_back(last.f1_ratio);
                        r4.push_back(last.f4_ratio);
                        m1.push_back(last.f1_ms);
                        m4.push_back(last.f4_ms);
                        cpu.push_back(last.cpu);
                        xf.push_back(double(last.transfers));
                        if (!last.ok && faults.empty()) faults = last.fault;
                        const Run late = run(cable.part, cable.transfer_us, ratio, host, seed, 2000, clip);
                        if (!late.ok && faults.empty()) faults = "host late: " + late.fault;
                    }
                    ok &= faults.empty();
                    std::printf("%-9s %-28s %2d x  %-6s %8.1f %8.1f %6.3f %8.1f %8.1f %6.3f %7.0f %5.1f%%  %s\n",
                                clip ? "clip" : "ID writer", cable.name, ratio, host ? "host" : "cable", median(m4),
                                last.f4_waits_ms, median(r4), median(m1), last.f1_need_ms, median(r1), median(xf),
                                100 * median(cpu), faults.empty() ? "none short" : faults.c_str());
                }
    return ok ? 0 : 1;
}
