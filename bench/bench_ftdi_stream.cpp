// The FTDI cable on the chip model, in-process, on the virtual clock: F1 and
// F4 on an FT232R at full speed and an FT232H at high speed, each with its
// bit-bang clock at 16 and at 5 times the baud rate, with the waits
// kept by the cable (a stream at the chip's bit-bang clock) and by the host
// (one transfer a change), each the median of five runs of different bus
// jitter, with the ID writer's wiring and then with a clip on the chip
// (VXPROG_PINS=clip, at the chip's pace: its table gives the times). Against
// what the system asks for: F4 against its waits, F1
// against its waits and the least its ready polls can take (the EEPROM's
// write cycle of each word). Whether every wait was kept at the pins, also
// with the host's scheduler late by up to 2 ms before one call in eight,
// and the ratios then. The command line's read and write the same way, on
// a cable row of the bench's own: each against its waits (and a write's
// write cycles). CPU: the program's, over the span on the virtual clock,
// without the time spent in the model of the chip and libftdi's part on it.
// Run by hand: bench_ftdi_stream
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_open.h"
#include "app/cli/command_line.h"
#include "app/cli/image_io.h"
#include "platform/adapter.h"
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

// The CPU spent inside the model of the chip (and libftdi's part on it):
// the link's calls, timed around each.
double model_cpu = 0;
struct Timed {
    double from = cpu_s();
    ~Timed() { model_cpu += cpu_s() - from; }
};

class TimedLink final : public adapters::ftdi::Link {
public:
    explicit TimedLink(std::unique_ptr<adapters::ftdi::Link> inner) : inner_(std::move(inner)) {}
    adapters::ftdi::Result list(std::vector<adapters::ftdi::Device>& d) override { Timed t; return inner_->list(d); }
    adapters::ftdi::Result open(const std::string& d, int c) override { Timed t; return inner_->open(d, c); }
    adapters::ftdi::Device opened() override { return inner_->opened(); }
    int set_latency_timer(unsigned char ms) override { Timed t; return inner_->set_latency_timer(ms); }
    int set_bitmode(std::uint8_t o, std::uint8_t m) override { Timed t; return inner_->set_bitmode(o, m); }
    int set_baudrate(int r) override { Timed t; return inner_->set_baudrate(r); }
    int write(const std::uint8_t* b, int n) override { Timed t; return inner_->write(b, n); }
    int read(std::uint8_t* b, int n) override { Timed t; return inner_->read(b, n); }
    int set_read_chunk(int n) override { Timed t; return inner_->set_read_chunk(n); }
    int read_packet(std::uint8_t* b, int n) override { Timed t; return inner_->read_packet(b, n); }
    int read_pins(std::uint8_t& p) override { Timed t; return inner_->read_pins(p); }
    std::string error_text() override { return inner_->error_text(); }
    void close() override { Timed t; inner_->close(); }

private:
    std::unique_ptr<adapters::ftdi::Link> inner_;
};

// The chip on a clip on the cable's clip map instead of the ID writer, and
// how long each 1 ms the program asks for lasts at its pins.
bool on_clip = false;
unsigned us_per_ms() { return on_clip ? platform::chip_timing::clip_wait_us : 1000; }

void wire(adapters::ftdi::FtdiConfig& config, test::CableWriter& writer) {
    config.pins = adapters::ftdi::default_ftdi_pins();
    if (on_clip) (void)platform::parse_pin_map(adapters::ftdi::FtdiConfig::clip_pins_text, config.pins);
    writer.clip = on_clip;
    writer.wire(config.pins);
}

// The stream behind the cable's face (and the clip's), or nullptr.
adapters::ftdi::FtdiStream* stream_of(platform::PortBackend& backend) {
    platform::LineDriver* lines = static_cast<platform::PortFace&>(backend).port_at(idwriter::bases[0])->driver();
    if (auto* clip = dynamic_cast<platform::ClipLines*>(lines)) lines = &clip->pins();
    return dynamic_cast<adapters::ftdi::FtdiStream*>(lines);
}

struct Run {
    double f1_ratio = 0, f4_ratio = 0, f1_ms = 0, f4_ms = 0, f1_need_ms = 0, f4_waits_ms = 0, cpu = 0;
    unsigned long transfers = 0;
    bool ok = false;
    std::string fault;
};

Run run(sim::ftdi::Part part, unsigned transfer_us, int ratio, bool host, std::uint32_t seed,
        std::uint64_t host_delay_us) {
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
    config.host_timing = host;
    wire(config, writer);
    auto link = std::make_unique<test::ModelLink>(clock, std::vector<test::ModelLink::Cable>{{1, 4, &chip}});
    test::ModelLink& l = *link;
    std::string error;
    auto backend = adapters::ftdi::open_ftdi(config, std::make_unique<TimedLink>(std::move(link)), clock, error);
    if (!backend) {
        out.fault = error;
        return out;
    }
    l.host_delay_max_us = host_delay_us;
    if (auto* s = stream_of(*backend)) s->sample_log = &sampled;
    // The open's own reads (a clip's check of the pull-up) are none of the
    // program's status reads.
    pin_reads.clear();

    test::WaitLog log(*backend);
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, log, clock);
    for (platform::Key k : {platform::Key{0, 59, false}, platform::Key{13, 0, false}, platform::Key{0, 62, false},
                            platform::Key{13, 0, false}, platform::Key{27, 0, false}})
        front.push(k);
    std::uint64_t t[4] = {}, cpu[4] = {};
    double c[4] = {}, m[4] = {};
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
        m[wait] = model_cpu;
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
            if (log.events[k].kind == test::WaitLog::Event::wait) us += std::uint64_t{log.events[k].ms} * us_per_ms();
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
    out.cpu = (c[1] - c[0] + c[3] - c[2] - (m[1] - m[0] + m[3] - m[2])) / (double(t[1] - t[0] + t[3] - t[2]) * 1e-6);
    out.transfers = x[3] - x[2];
    std::vector<std::uint64_t> samples;
    if (host)
        samples = pin_reads;
    else
        for (std::uint64_t p : sampled) samples.push_back(p < ticks.size() ? ticks[p] : ~std::uint64_t{0});
    const test::WaitReport r = test::check_waits(log.events, config.pins, writer.changes(), samples, us_per_ms());
    out.ok = write_ok && read_ok && r.faults.empty() && eeprom.faults().empty();
    if (!r.faults.empty()) out.fault = r.faults.front();
    else if (!write_ok || !read_ok) out.fault = "the transactions failed";
    else if (!eeprom.faults().empty()) out.fault = eeprom.faults().front().what;
    return out;
}


// The command line's read and write on a cable of the bench's own row: the
// model of the chip as the adapter opens it, set up before each command.
struct Bench {
    sim::ftdi::Part part = sim::ftdi::Part::ft232r;
    unsigned transfer_us = 1000;
    int ratio = 16;
    bool host = false;
    std::uint32_t seed = 1;
    std::uint64_t host_delay_us = 0;
    image::Words words{};
    // Made by the open, looked at after the command.
    std::unique_ptr<sim::ftdi::Chip> chip;
    std::unique_ptr<sim::Eeprom93C46> eeprom;
    std::unique_ptr<test::CableWriter> writer;
    std::vector<std::uint64_t> ticks, pin_reads, sampled;
    test::ModelLink* link = nullptr;
    adapters::ftdi::FtdiConfig config;
};
Bench bench;

// What a command's lines came to, kept when its backend goes.
struct Counts {
    std::vector<test::WaitLog::Event> events;
    std::uint64_t waited_us = 0, first_us = 0, last_us = 0;
    bool opened = false;
};
Counts counts;

// Notes the waits the command asks for and when its first and last access
// were, on the way to the cable.
class Counted final : public platform::PortBackend {
public:
    Counted(std::unique_ptr<platform::PortBackend> inner, platform::Clock& clock)
        : inner_(std::move(inner)), log(*inner_), clock_(clock) {}
    // The cable's last answers are in once its stream has gone.
    ~Counted() override {
        inner_.reset();
        mark(0);
        counts = {std::move(log.events), waited_us, first_us, last_us, true};
    }
    std::uint8_t in(std::uint16_t port) override { return mark(log.in(port)); }
    void out(std::uint16_t port, std::uint8_t value) override {
        log.out(port, value);
        mark(0);
    }
    bool in_later(std::uint16_t port) override { return log.in_later(port); }
    void answer_later(std::vector<LateAnswer>& answers) override {
        log.answer_later(answers);
        mark(0);
    }
    std::uint64_t at_lines_us() const override { return log.at_lines_us(); }
    void wait_ms(platform::Clock& clock, unsigned ms) override {
        log.wait_ms(clock, ms);
        waited_us += std::uint64_t{ms} * us_per_ms();
        mark(0);
    }
    void hold_ms(platform::Clock& clock, unsigned ms) override {
        log.hold_ms(clock, ms);
        waited_us += std::uint64_t{ms} * 1000;
        mark(0);
    }
    bool clip() const override { return log.clip(); }
    void settle() override {
        log.settle();
        mark(0);
    }
    std::vector<std::string> diagnostics() const override { return inner_->diagnostics(); }
    std::string device_at(std::uint16_t base) const override { return inner_->device_at(base); }
    std::vector<std::string> facts_at(std::uint16_t base) const override { return inner_->facts_at(base); }

    std::unique_ptr<platform::PortBackend> inner_;
    test::WaitLog log;
    std::uint64_t waited_us = 0, first_us = 0, last_us = 0;

private:
    std::uint8_t mark(std::uint8_t v) {
        if (!first_us) first_us = clock_.now_us();
        last_us = clock_.now_us();
        return v;
    }
    platform::Clock& clock_;
};

struct ModelConfig {};

std::unique_ptr<platform::PortBackend> open_model(const ModelConfig&, platform::AdapterContext& context,
                                                  std::string& error) {
    auto& clock = static_cast<platform::VirtualClock&>(context.clock);
    Bench& b = bench;
    b.ticks.clear();
    b.pin_reads.clear();
    b.sampled.clear();
    b.chip = std::make_unique<sim::ftdi::Chip>(sim::ftdi::ChipOptions{b.part, "A10K3", b.transfer_us, b.seed, 1.0, 0x00, b.ratio});
    b.eeprom = std::make_unique<sim::Eeprom93C46>(b.chip->pins_clock(), sim::Eeprom93C46::default_twp_us, b.words, nullptr);
    b.writer = std::make_unique<test::CableWriter>(b.chip->pins_clock(), b.eeprom.get());
    b.chip->on_pins = [&b](std::uint8_t levels, std::uint64_t) { b.writer->set_pins(levels); };
    b.chip->read_pin = [&b](int pin) { return b.writer->level(pin); };
    b.chip->tick_log = &b.ticks;
    b.chip->pin_read_log = &b.pin_reads;
    b.config = {};
    b.config.host_timing = b.host;
    wire(b.config, *b.writer);
    auto link = std::make_unique<test::ModelLink>(clock, std::vector<test::ModelLink::Cable>{{1, 4, b.chip.get()}});
    b.link = link.get();
    auto backend = adapters::ftdi::open_ftdi(b.config, std::make_unique<TimedLink>(std::move(link)), clock, error);
    if (!backend) return backend;
    b.link->host_delay_max_us = b.host_delay_us;
    if (auto* st = stream_of(*backend)) st->sample_log = &b.sampled;
    b.pin_reads.clear();
    return std::make_unique<Counted>(std::move(backend), clock);
}

const platform::Adapter<ModelConfig> model_row{
    .name = "model",
    .description = "the bench's FTDI cable on the model of the chip (bench only)",
    .order = 87,
    .virtual_clock = [](const ModelConfig&) { return true; },
    .open = open_model,
};
const platform::AdapterRegistration model_registration(model_row);

image::Words written_image(std::uint16_t low) {
    image::Words w{};
    for (auto& x : w) x = 0xFFFF;
    for (int k = 0; k < 60; ++k) w[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(0x1357 * (k + 3) + low);
    w[19] = 0xAAAA;
    w[57] = 0x3548;
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[static_cast<std::size_t>(k)];
    w[17] = static_cast<std::uint16_t>(sum);
    return w;
}

struct CliRun {
    double ratio = 0, ms = 0, need_ms = 0, cpu = 0;
    bool ok = false;
    std::string fault;
};

// read (of a written pager) or write (of a file that differs in every word
// but the lock word and the signature); the span from the first access on
// the lines to the last.
CliRun run_cli(const std::string& command, sim::ftdi::Part part, unsigned transfer_us, int ratio, bool host,
               std::uint32_t seed, std::uint64_t host_delay_us, const std::string& dir) {
    CliRun out;
    bench.part = part;
    bench.transfer_us = transfer_us;
    bench.ratio = ratio;
    bench.host = host;
    bench.seed = seed;
    bench.host_delay_us = host_delay_us;
    bench.words = written_image(0);
    const image::Words file = written_image(0x0101);
    const std::string path = dir + "/file.img", got = dir + "/got.img";
    (void)cli::save_image(path, file, true);
    ::setenv("VXPROG_ADAPTER", "model", 1);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    std::vector<std::string> args = {"vxprog", "-q", command, "--force", command == "read" ? got : path};
    if (command == "write") args.erase(args.begin() + 3);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double c0 = cpu_s(), m0 = model_cpu;
    counts = {};
    // The command's results are its status and files: its own words stay
    // off the bench's table.
    std::fflush(stderr);
    const int status = cli::run(static_cast<int>(args.size()), argv.data());
    const double cpu = cpu_s() - c0 - (model_cpu - m0);
    if (!counts.opened || !bench.eeprom) {
        out.fault = "the cable was not opened";
        return out;
    }
    const Counts& k = counts;
    const double span_us = double(k.last_us - k.first_us);
    const std::uint64_t need = k.waited_us + (command == "write" ? bench.eeprom->completed_writes() * bench.eeprom->twp_us() : 0);
    out.ms = span_us / 1000;
    out.need_ms = double(need) / 1000;
    out.ratio = span_us / double(need);
    out.cpu = cpu / (span_us * 1e-6);
    std::vector<std::uint64_t> samples;
    if (host)
        samples = bench.pin_reads;
    else
        for (std::uint64_t p : bench.sampled) samples.push_back(p < bench.ticks.size() ? bench.ticks[p] : ~std::uint64_t{0});
    const test::WaitReport r =
        test::check_waits(k.events, bench.config.pins, bench.writer->changes(), samples, us_per_ms());
    bool right = status == 0;
    if (right && command == "write")
        for (int w = 0; w < 64; ++w) right = right && (w == 19 || bench.eeprom->word(w) == file[static_cast<std::size_t>(w)]);
    if (right && command == "read") {
        image::Words back{};
        right = !cli::load_image(got, back) && back == bench.words;
    }
    out.ok = right && r.faults.empty() && bench.eeprom->faults().empty();
    if (!r.faults.empty()) out.fault = r.faults.front();
    else if (!right) out.fault = command + " ended with status " + std::to_string(status) + " or other words";
    else if (!bench.eeprom->faults().empty()) out.fault = bench.eeprom->faults().front().what;
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Five seeds of F1 and F4 and of the command line's read and write, each
// also with the host late: their ratios to what they ask for, their times,
// and the first fault.
struct FiveRuns {
    std::vector<double> r1, r4, l1, l4, rr, lr, rw, lw, m1, m4, late_m4, read_ms, write_ms, cpu, xf;
    double write_cycles_ms = 0;
    std::string faults;
};

FiveRuns five_runs(sim::ftdi::Part part, unsigned transfer_us, int ratio, bool host, const std::string& dir) {
    FiveRuns f;
    auto fault = [&](const std::string& what, bool good, const std::string& why) {
        if (!good && f.faults.empty()) f.faults = what + why;
    };
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const Run now = run(part, transfer_us, ratio, host, seed, 0);
        const Run late = run(part, transfer_us, ratio, host, seed, 2000);
        f.r1.push_back(now.f1_ratio);
        f.r4.push_back(now.f4_ratio);
        f.l1.push_back(late.f1_ratio);
        f.l4.push_back(late.f4_ratio);
        f.m1.push_back(now.f1_ms);
        f.m4.push_back(now.f4_ms);
        f.late_m4.push_back(late.f4_ms);
        f.cpu.push_back(now.cpu);
        f.xf.push_back(double(now.transfers));
        fault("", now.ok, now.fault);
        fault("host late: ", late.ok, late.fault);
        for (const std::string command : {"read", "write"}) {
            const CliRun c = run_cli(command, part, transfer_us, ratio, host, seed, 0, dir);
            if (command == "write")
                f.write_cycles_ms = double(bench.eeprom->completed_writes() * bench.eeprom->twp_us()) / 1000;
            const CliRun cl = run_cli(command, part, transfer_us, ratio, host, seed, 2000, dir);
            (command == "read" ? f.rr : f.rw).push_back(c.ratio);
            (command == "read" ? f.lr : f.lw).push_back(cl.ratio);
            (command == "read" ? f.read_ms : f.write_ms).push_back(c.ms);
            f.cpu.push_back(c.cpu);
            fault(command + ": ", c.ok, c.fault);
            fault(command + ", host late: ", cl.ok, cl.fault);
        }
    }
    return f;
}

}  // namespace

int main() {
    struct Cable {
        const char* name;
        sim::ftdi::Part part;
        unsigned transfer_us;
    } cables[] = {{"FT232R, full speed (1 ms)", sim::ftdi::Part::ft232r, 1000},
                  {"FT232H, high speed (125 us)", sim::ftdi::Part::ft232h, 125}};
    char dir_template[] = "/tmp/bench_ftdi_stream.XXXXXX";
    const char* dir = ::mkdtemp(dir_template);
    if (!dir) {
        std::perror("bench_ftdi_stream: a directory for the command line's files");
        return 2;
    }
    std::printf("median of five runs on the virtual clock; F4 and read against their waits, F1 and write against "
                "their waits and their words' write cycles; late: the same with the host late by up to 2 ms at one "
                "call in eight; CPU: the program's, without the model's\n\n");
    std::printf("%-28s %-5s %-6s %7s %6s %6s %6s %6s %6s %6s %6s %6s %6s %6s  %s\n", "cable", "ratio", "timing", "F4 ms",
                "F4", "late", "F1", "late", "read", "late", "write", "late", "F4xfer", "CPU",
                "waits at the pins, also with the host late");
    bool ok = true;
    for (const Cable& cable : cables)
        for (int ratio : {16, 5})
            for (bool host : {false, true}) {
                const FiveRuns f = five_runs(cable.part, cable.transfer_us, ratio, host, dir);
                ok &= f.faults.empty();
                std::printf("%-28s %2d x  %-6s %7.1f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.0f %5.1f%%  %s\n",
                            cable.name, ratio, host ? "host" : "cable", median(f.m4), median(f.r4), median(f.l4),
                            median(f.r1), median(f.l1), median(f.rr), median(f.lr), median(f.rw), median(f.lw),
                            median(f.xf), 100 * *std::max_element(f.cpu.begin(), f.cpu.end()),
                            f.faults.empty() ? "none short" : f.faults.c_str());
                std::fflush(stdout);
            }
    // On a clip the times themselves, against the targets: F4 and read
    // 300 ms on an FT232R, 150 ms on an FT232H; F1 and write their write
    // cycles and 200 ms.
    on_clip = true;
    std::printf("\na clip on the chip (VXPROG_PINS=clip), median of five, ms on the virtual clock; cycles: the write "
                "cycles of write (F1: 60 of 3 ms)\n\n");
    std::printf("%-28s %-5s %-6s %7s %7s %7s %7s %7s %7s  %s\n", "cable", "ratio", "timing", "F4", "read", "F1",
                "write", "cycles", "late F4", "waits at the pins, also with the host late");
    for (const Cable& cable : cables)
        for (int ratio : {16, 5})
            for (bool host : {false, true}) {
                const FiveRuns f = five_runs(cable.part, cable.transfer_us, ratio, host, dir);
                ok &= f.faults.empty();
                std::printf("%-28s %2d x  %-6s %7.1f %7.1f %7.1f %7.1f %7.0f %7.1f  %s\n", cable.name, ratio,
                            host ? "host" : "cable", median(f.m4), median(f.read_ms), median(f.m1),
                            median(f.write_ms), f.write_cycles_ms, median(f.late_m4),
                            f.faults.empty() ? "none short" : f.faults.c_str());
                std::fflush(stdout);
            }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
