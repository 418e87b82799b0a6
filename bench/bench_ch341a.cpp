// The CH341A board on its model, in-process: F4 and F1 of the full screen
// on a clip, on the virtual clock (each transfer charged a 1 ms frame of
// the full-speed bus and up to a quarter more, the jitter seeded), and the
// command line's `read` on the real clock, the model's transfers slept
// through; each the median of five runs of different jitter. F1 against
// the write cycles of its words (the model's chip takes 3 ms a word), the
// `read` from the adapter's open (after the check of the board's wait) to
// the command's end. Whether every datasheet minimum was kept at the
// model's pins. Run by hand: bench_ch341a
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_open.h"
#include "app/cli/command_line.h"
#include "core/core.h"
#include "platform/adapter.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"
#include "sim/ch341a/ch341a_board.h"
#include "sim/eeprom93c46.h"
#include "tests/cable_writer.h"
#include "tests/ch341a_model_link.h"
#include "tests/chip_timing_check.h"

namespace {

using namespace vx;

double wall_s() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A board with a 93C46 on a clip on its pins.
struct Bench {
    explicit Bench(std::uint32_t seed) : board({.jitter_seed = seed}) {
        board.on_pins = [this](std::uint8_t levels, std::uint64_t) { writer.set_pins(levels); };
        board.read_pin = [this](int pin) { return writer.level(pin); };
        writer.clip = true;
        writer.wire(adapters::ch341a::default_ch341a_pins());
    }
    sim::ch341a::Board board;
    sim::Eeprom93C46 eeprom{board.pins_clock()};
    test::CableWriter writer{board.pins_clock(), &eeprom};
    std::string fault() {
        const test::ChipTimingReport r = test::check_chip_timing(writer.changes(), writer.do_samples());
        if (!r.faults.empty()) return r.faults.front();
        if (!eeprom.faults().empty()) return eeprom.faults().front().what;
        return {};
    }
};

struct ScreenRun {
    double f4_ms = 0, f1_ms = 0, cycles_ms = 0;
    unsigned long f4_transfers = 0;
    std::string fault;
};

ScreenRun screen_run(std::uint32_t seed) {
    ScreenRun out;
    Bench b(seed);
    platform::VirtualClock clock;
    adapters::ch341a::Ch341aConfig config;
    config.pins = adapters::ch341a::default_ch341a_pins();
    std::string error;
    auto backend = adapters::ch341a::open_ch341a(
        config, std::make_unique<test::Ch341aModelLink>(clock, std::vector<test::Ch341aModelLink::Plugged>{{1, 4, &b.board}}),
        clock, error);
    if (!backend) {
        out.fault = error;
        return out;
    }
    platform::HeadlessFrontEnd front(false);
    platform::Machine machine(front, *backend, clock);
    for (platform::Key k : {platform::Key{0, 59, false}, platform::Key{13, 0, false}, platform::Key{0, 62, false},
                            platform::Key{13, 0, false}, platform::Key{27, 0, false}})
        front.push(k);
    std::uint64_t t[4] = {};
    unsigned long x[4] = {}, cycles[4] = {};
    bool read_ok = false, write_ok = false;
    int wait = 0;
    front.at_wait = [&](const platform::CellScreen& screen) {
        if (wait > 3) return;
        std::string row;
        for (int col = 1; col <= 80; ++col) row += static_cast<char>(screen.at(col, 20).ch);
        t[wait] = clock.now_us();
        x[wait] = b.board.transfers;
        cycles[wait] = b.eeprom.completed_writes();
        if (wait == 1) write_ok = row.find("Write OK") != std::string::npos;
        if (wait == 3) read_ok = row.find("Read OK") != std::string::npos;
        ++wait;
    };
    vx::reset_state();
    platform::run_system(machine, vx::main);
    backend.reset();
    out.f1_ms = double(t[1] - t[0]) / 1000;
    out.f4_ms = double(t[3] - t[2]) / 1000;
    out.cycles_ms = double(cycles[1] - cycles[0]) * sim::Eeprom93C46::default_twp_us / 1000;
    out.f4_transfers = x[3] - x[2];
    out.fault = b.fault();
    if (out.fault.empty() && !(read_ok && write_ok)) out.fault = "the transactions failed";
    return out;
}

// The command line's adapter for the bench: the board on its model, opened
// as the program opens it, on the clock the program runs on.
struct CliModel {
    std::unique_ptr<Bench> bench;
    double opened_s = 0;
};
CliModel cli_model;

struct NoSettings {
    platform::PinMap pins;
};
const platform::Adapter<NoSettings> bench_row{
    .name = "ch341a-model",
    .description = "the CH341A board's model, for bench_ch341a",
    .order = 97,
    .settings = {},
    .defaults = [] { return NoSettings{}; },
    .open = [](const NoSettings&, platform::AdapterContext& context, std::string& error)
        -> std::unique_ptr<platform::PortBackend> {
        adapters::ch341a::Ch341aConfig config;
        config.pins = adapters::ch341a::default_ch341a_pins();
        auto backend = adapters::ch341a::open_ch341a(
            config,
            std::make_unique<test::Ch341aModelLink>(
                context.clock, std::vector<test::Ch341aModelLink::Plugged>{{1, 4, &cli_model.bench->board}}),
            context.clock, error);
        cli_model.opened_s = wall_s();
        return backend;
    },
};
const platform::AdapterRegistration registration{bench_row};

struct CliRun {
    double read_ms = 0, whole_ms = 0;
    int status = -1;
    std::string fault;
};

// On a chip that holds image (a pager's words, read from the file).
CliRun cli_read(std::uint32_t seed, const std::string& dir, const std::string& image) {
    CliRun out;
    cli_model.bench = std::make_unique<Bench>(seed);
    {
        std::FILE* f = std::fopen(image.c_str(), "rb");
        for (int w = 0; f && w < 64; ++w) {
            unsigned char b[2] = {0xFF, 0xFF};
            if (std::fread(b, 1, 2, f) != 2) break;
            cli_model.bench->eeprom.set_word(w, static_cast<std::uint16_t>(b[0] | b[1] << 8));
        }
        if (f) std::fclose(f);
    }
    const std::string file = dir + "/read-" + std::to_string(seed) + ".img";
    std::vector<std::string> args = {"vxprog", "read", "-q", file};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double t0 = wall_s();
    out.status = cli::run(static_cast<int>(argv.size() - 1), argv.data());
    const double t1 = wall_s();
    out.read_ms = (t1 - cli_model.opened_s) * 1000;
    out.whole_ms = (t1 - t0) * 1000;
    out.fault = cli_model.bench->fault();
    cli_model.bench.reset();
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string dir = (std::filesystem::temp_directory_path() / ("bench_ch341a." + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    ::setenv("VXPROG_ADAPTER", "ch341a-model", 1);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    std::vector<double> f4, f1, over, xf, rd, whole;
    std::string faults;
    int status = 0;
    std::string image = dir + "/start.img";
    {
        std::vector<std::string> args = {"vxprog", "image", "-q", image};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        (void)cli::run(static_cast<int>(argv.size() - 1), argv.data());
    }
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        const ScreenRun s = screen_run(seed);
        f4.push_back(s.f4_ms);
        f1.push_back(s.f1_ms);
        over.push_back(s.f1_ms - s.cycles_ms);
        xf.push_back(double(s.f4_transfers));
        if (!s.fault.empty() && faults.empty()) faults = "screen: " + s.fault;
        const CliRun c = cli_read(seed, dir, image);
        rd.push_back(c.read_ms);
        whole.push_back(c.whole_ms);
        if (c.status != 0) status = c.status;
        if (!c.fault.empty() && faults.empty()) faults = "read: " + c.fault;
    }
    std::filesystem::remove_all(dir);
    std::printf("CH341A board on its model, a clip, median of five runs (1 ms a transfer, up to 1.25 ms)\n");
    std::printf("  F4       %8.1f ms  (%0.f transfers)\n", median(f4), median(xf));
    std::printf("  F1       %8.1f ms  = the write cycles + %.1f ms\n", median(f1), median(over));
    std::printf("  read     %8.1f ms  from the open on (the whole command %.1f ms, status %d)\n", median(rd), median(whole),
                status);
    std::printf("  at the pins: %s\n", faults.empty() ? "every datasheet minimum kept" : faults.c_str());
    return faults.empty() && status == 0 ? 0 : 1;
}
