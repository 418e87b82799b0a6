/*
 * Builds a known pager image, saves it to a file in dir, runs one transaction against a simulated
 * adapter with a seeded flip rate, then loads the file again and adds what differs to the caller's
 * tally. noisy_run sends the two screen kinds through a Machine with queued keys and the rest
 * through the command line in this process. Runs in one dir reuse the same file names, and command
 * line runs also change the process environment and standard error, so they must come one after
 * another.
 */
#include "tests/noisy_runs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "adapters/sim/sim_adapter.h"
#include "app/cli/command_line.h"
#include "app/cli/image_io.h"
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/runner.h"

namespace vx::test {
namespace {

using cli::Image;

// The written pager with address A's low word set, and the checksum to go
// with it: other addresses make another image that a write changes.
Image written(std::uint16_t address_low) {
    Image w = written_pager();
    w[0] = 0x8000;
    w[1] = address_low;
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    // Only the low 16 bits are kept: for 0x1234 the sum is 0x209FF and word 17 becomes 0x09FF.
    w[17] = static_cast<std::uint16_t>(sum);
    return w;
}

bool save(const std::string& path, const Image& image) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return !cli::save_image(path, image, true);
}

bool load(const std::string& path, Image& image) { return !cli::load_image(path, image); }

// Standard error off for the runs: each says its noise.
struct Quiet {
    // Initialised before the constructor's body runs, so it duplicates the real standard error,
    // not /dev/null.
    int saved = ::dup(2);
    Quiet() {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(null);
    }
    ~Quiet() {
        ::dup2(saved, 2);
        ::close(saved);
    }
};


// The backups a write left, each checked against before and then removed.
bool backups_unlike(const std::string& dir, const Image& before) {
    // A file that cannot be loaded counts as unlike. A dir that does not exist gives an empty walk
    // and so false. Removing each file keeps one run's backups out of the next run's check.
    bool unlike = false;
    std::error_code e;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, e)) {
        if (!entry.is_regular_file()) continue;
        Image b{};
        if (!load(entry.path().string(), b) || b != before) unlike = true;
        std::filesystem::remove(entry.path(), e);
    }
    return unlike;
}

void cli_run(const std::string& dir, const std::string& kind, double rate, std::uint32_t seed, NoisyTally& t) {
    const std::string pager = dir + "/pager.img", file = dir + "/file.img", out = dir + "/out.img";
    char faults[64];
    std::snprintf(faults, sizeof faults, "flip=%g:%u", rate, seed);
    ::setenv("VXPROG_ADAPTER", "sim", 1);
    ::setenv("VXPROG_PAGER", pager.c_str(), 1);
    ::setenv("VXPROG_SIM_CLOCK", "virtual", 1);
    ::setenv("VXPROG_SIM_FAULTS", faults, 1);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    // Values inherited from the caller's shell would otherwise change what the run does.
    for (const char* name : {"VXPROG_TRACE", "VXPROG_UNLOCK_CODE", "VXPROG_SIM_PORTS", "VXPROG_PARPORT", "VXPROG_VERIFY"})
        ::unsetenv(name);
    Image chip = written(0x1234), image = written(0x4321);
    if (kind == "locked") chip[19] = 0x5AA5;
    if (kind == "verify") {
        image = chip;
        // Word 30 goes from 0x2020 to 0x2028. It lies outside words 0 to 16, so the checksum in
        // word 17 still fits and only the comparison with the chip can tell the two apart.
        image[30] ^= 0x0008;
    }
    save(pager, chip);
    save(file, image);
    int status = 0;
    {
        // The inner block ends the silence before the checks below.
        Quiet q;
        if (kind == "read") status = run_cli({"vxprog", "-q", "read", "--force", out});
        else if (kind == "verify") status = run_cli({"vxprog", "-q", "verify", file});
        else status = run_cli({"vxprog", "-q", "write", file});
    }
    Image now{};
    load(pager, now);
    ++t.runs;
    t.ok += status == 0;
    if (kind == "read" && status == 0) {
        Image got{};
        if (!load(out, got) || got != chip) ++t.unlike;
    }
    if (kind == "write" || kind == "locked")
        if (backups_unlike(dir + "/state", chip)) ++t.unlike;
    // A failed write may leave the chip partly changed; only status 0 with a different image is a
    // false OK.
    if (kind == "write" && status == 0 && now != image) ++t.false_ok;
    if (kind == "verify" && status == 0) ++t.false_ok;
    if (chip[19] == 0x5AA5 && now[19] != 0x5AA5) ++t.opened;
}

void screen_run(const std::string& dir, const std::string& kind, double rate, std::uint32_t seed, NoisyTally& t) {
    using namespace platform;
    const std::string pager = dir + "/pager.img";
    Image chip = written(0x1234);
    if (kind == "F1-locked") chip[19] = 0x5AA5;
    save(pager, chip);
    sim::PagerConfig config;
    config.pager_path = pager;
    config.faults.flip_rate = rate;
    config.faults.flip_seed = seed;
    VirtualClock clock;
    std::string error;
    auto backend = adapters::sim::SimAdapter::create(config, {{0x378, sim::SimDevice::adapter}}, clock, error);
    if (!backend) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
    }
    HeadlessFrontEnd front(false);
    bool unlike = false, good = false;
    front.at_wait = [&](const CellScreen&) {
        // Refused images are checked too, since these four verdicts all leave carried words taken
        // from the chip for a later F1.
        if (outcome == verdict::read_ok || outcome == verdict::read_checksum ||
            outcome == verdict::marker_refused || outcome == verdict::signature_refused) {
            for (int w : carried_words)
                if ((image_word(w) & 0xFFFF) != chip[w]) unlike = true;
        }
        good = good || outcome == verdict::read_ok || outcome == verdict::write_ok;
    };
    // An extended key is a 0 followed by its scan code: 62 is F4, 59 is F1. The 13s are Enter.
    front.push(Key{0, static_cast<std::uint8_t>(kind == "F4" ? 62 : 59)});
    front.push(Key{13, 0});
    front.push(Key{13, 0});
    Machine machine(front, *backend, clock);
    run_system(machine, main);
    // Keep this before the load, so that whatever the adapter does to the pager file on
    // destruction is done when it is read back.
    backend.reset();
    Image now{};
    load(pager, now);
    ++t.runs;
    // Both flags are bools gathered over all waits, so a run adds at most one to each count.
    t.ok += good;
    t.unlike += unlike;
    if (chip[19] == 0x5AA5 && now[19] != 0x5AA5) ++t.opened;
}

}  // namespace

int run_cli(std::vector<std::string> args) {
    // The pointers refer to the strings in args, which must stay unchanged until run returns. The
    // closing null is not counted: four arguments give argc 4.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return cli::run(static_cast<int>(argv.size() - 1), argv.data());
}

image::Words written_pager() {
    image::Words w{};
    w[8] = 0x8000;
    w[9] = 0x5AA5;
    w[12] = 0x0439;
    w[13] = 0x9875;
    w[16] = 0x0078;
    unsigned sum = 0;
    for (int k = 0; k <= 16; ++k) sum += w[k];
    // Words 0 to 16 must be final here: they add up to 0x177CB, stored as 0x77CB. Later words do
    // not enter the sum.
    w[17] = static_cast<std::uint16_t>(sum);
    w[19] = 0xAAAA;
    for (int k = 22; k < 54; ++k) w[k] = 0x2020;
    w[55] = 0xCF82;
    w[56] = 0x8001;
    w[57] = 0x3548;
    w[18] = 0x1818;
    w[58] = 0x5858;
    w[59] = 0x9ABC;
    for (int k = 60; k < 64; ++k) w[k] = 0xFFFF;
    return w;
}

void noisy_run(const std::string& dir, const std::string& kind, double rate, std::uint32_t seed, NoisyTally& t) {
    if (kind == "F4" || kind == "F1-locked")
        screen_run(dir, kind, rate, seed, t);
    else
        cli_run(dir, kind, rate, seed, t);
}

}  // namespace vx::test
