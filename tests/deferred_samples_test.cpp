// Samples that land only at their due point: every path of the system and
// of the command line, run on a face that defers every sample it may, gives
// what it gives on a face that samples at once (the words, the lock
// decision, no chip), and the line changes, the reads and their times that
// an observer sees are the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "adapters/sim/sim_adapter.h"
#include "app/cli/command_line.h"
#include "app/cli/image_io.h"
#include "app/cli/series_jig.h"
#include "app/cli/session.h"
#include "app/program_settings.h"
#include "platform/adapter.h"
#include "platform/lines/cable_face.h"
#include "tests/cable_run.h"
#include "tests/harness.h"
#include "tests/sim_wire.h"
#include "tests/late_face.h"
#include "tests/noisy_runs.h"

namespace vx::test {

// Shared by the tests and open_late: a test fills it before the program opens the "late" adapter
// and resets it afterwards, because the static keeps its value from one test to the next. Being
// local to the function, it is built on the first call, whatever the order of static
// initialisation.
sim::PagerConfig& late_pager() {
    static sim::PagerConfig config;
    return config;
}

namespace {

struct LateConfig {};

// LateConfig carries nothing, so the simulator's settings come from late_pager() at the moment of
// opening. Ownership passes from the simulator to SimLines to the cable face, and the caller gets
// the whole chain as one backend. The simulator runs on the context's clock.
std::unique_ptr<platform::PortBackend> open_late(const LateConfig&, platform::AdapterContext& context,
                                                 std::string& error) {
    auto sim = adapters::sim::SimAdapter::create(late_pager(), {{idwriter::bases[0], sim::SimDevice::adapter}},
                                                 context.clock, error);
    if (!sim) return nullptr;
    return platform::cable_face(std::make_unique<SimLines>(std::move(sim), true));
}

const platform::Adapter<LateConfig> late_adapter{
    .name = "late",
    .description = "the simulated ID writer, every sample answered at its due point (tests only)",
    .order = 88,
    .virtual_clock = [](const LateConfig&) { return true; },
    .open = open_late,
};
// Registered during static initialisation, so no test has to call anything. Objects of one source
// file are initialised in order of definition, so late_adapter has to stand above this line.
const platform::AdapterRegistration late_registration(late_adapter);

// Every access an observer is told of, with its value and time.
struct Accesses final : platform::PortObserver {
    // Each entry is (is a read, port, value, time). Comparing two of these vectors therefore also
    // compares the number and order of the accesses.
    std::vector<std::tuple<bool, std::uint16_t, std::uint8_t, std::uint64_t>> seen;
    void on_out(std::uint16_t port, std::uint8_t value, std::uint64_t t) override { seen.emplace_back(false, port, value, t); }
    void on_in(std::uint16_t port, std::uint8_t value, std::uint64_t t) override { seen.emplace_back(true, port, value, t); }
};

// Word 17 the sum of words 0 to 16, as a write leaves it.
template <typename Words>
Words checksummed(Words w) {
    unsigned sum = 0;
    // The sum is taken in a wider type and cut to 16 bits when stored: seventeen words of 0xFFFF
    // add up to 0x10FFEF, which leaves 0xFFEF in word 17. Word 17 itself is not part of the sum.
    for (int k = 0; k <= 16; ++k) sum += w[static_cast<std::size_t>(k)];
    w[17] = static_cast<std::uint16_t>(sum);
    return w;
}

sim::Words written_words() {
    sim::Words w{};
    for (auto& x : w) x = 0xFFFF;
    // A different value in each word, so a shifted or swapped word shows up: word 0 is 0x1357 * 3
    // = 0x3A05. From word 11 on the product exceeds 16 bits and is cut. Words 60 to 63 stay at
    // 0xFFFF.
    for (int k = 0; k < 60; ++k) w[k] = static_cast<std::uint16_t>(0x1357 * (k + 3));
    w[19] = 0xAAAA;
    w[57] = 0x3548;
    // Comes last because the loop above has also filled word 17, which must give way to the sum.
    return checksummed(w);
}

struct ScreenCase {
    const char* what;
    bool pager;
    std::uint16_t word19;  // 0: the written pager's
    double flips;          // DO flipped at this rate
    std::vector<platform::Key> keys;
    const char* outcome;   // row 20 at the first outcome on a face that samples at once; "": none
};

struct ScreenRun {
    CableRunResult out;
    Accesses accesses;
    sim::Words words{};
    unsigned long deferred = 0, dues = 0;
};

ScreenRun run_screen(const ScreenCase& c, bool late) {
    ScreenRun r;
    sim::PagerConfig config;
    config.pager_none = !c.pager;
    config.faults.flip_rate = c.flips;
    // Both runs of a case use the same seed, so a noisy case can be compared between the two
    // faces.
    config.faults.flip_seed = 3;
    platform::VirtualClock clock;
    std::string error;
    auto sim = adapters::sim::SimAdapter::create(config, {{idwriter::bases[0], sim::SimDevice::adapter}}, clock, error);
    EXPECT_TRUE(sim) << error;
    // EXPECT_TRUE records the failure but goes on, and ASSERT_TRUE cannot be used in a function
    // that returns a value, so the empty run is returned by hand.
    if (!sim) return r;
    // Taken before the pointer is moved into SimLines. The move changes the owner, not the
    // object's address, so the reference holds for as long as the backend lives, that is, to the
    // end of this function. The same goes for face below.
    adapters::sim::SimAdapter& chip = *sim;
    if (c.pager) {
        sim::Words w = written_words();
        // Word 19 lies outside the summed words, so replacing it leaves the checksum in word 17
        // valid.
        if (c.word19) w[19] = c.word19;
        for (int k = 0; k < 64; ++k) chip.pager().eeprom()->set_word(k, w[static_cast<std::size_t>(k)]);
    }
    auto lines = std::make_unique<SimLines>(std::move(sim), late);
    SimLines& face = *lines;
    std::unique_ptr<platform::PortBackend> backend = platform::cable_face(std::move(lines));
    r.out = run_program(*backend, clock, c.keys, [](int) {}, {&r.accesses});
    if (c.pager) r.words = chip.pager().eeprom()->words();
    r.deferred = face.deferred;
    r.dues = face.dues;
    return r;
}

TEST(DeferredSamples, EveryPathOfTheScreenLooksOnlyAfterItsDuePoint) {
    using namespace keys;
    const ScreenCase cases[] = {
        {"F4 on a written pager", true, 0, 0, {f4, enter, esc}, "   Read OK ! Press"},
        {"F4 on a locked pager", true, 0x5AA5, 0, {f4, enter, esc}, ""},
        {"F4 with no pager", false, 0, 0, {f4, enter, esc}, "   Read Error!"},
        {"F4 on a noisy DO (the carried words read again)", true, 0, 2e-3, {f4, enter, f4, enter, esc}, "   Read "},
        {"F1 on a written pager", true, 0, 0, {f1, enter, esc}, "    Write OK!"},
        {"F1 on a locked pager", true, 0x5AA5, 0, {f1, enter, esc}, ""},
        {"F1 with no pager", false, 0, 0, {f1, enter, esc}, "    Write Error!"},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenRun now = run_screen(c, false), later = run_screen(c, true);
        // The face took the READs' samples later, and answered them in runs.
        EXPECT_GT(later.deferred, 16u);
        // On average more than sixteen samples are answered at each due point: 320 deferred
        // samples pass with 19 due points but not with 20.
        EXPECT_LT(later.dues * 16, later.deferred);
        std::string first;
        for (const std::string& row : now.out.status_rows)
            if (first.empty() && row.find_first_not_of(' ') != std::string::npos) first = row;
        // The outcome is matched as a prefix of the first row that is not blank, so "   Read " in
        // the noisy case accepts both a good read and a read error. An empty outcome demands that
        // no such row appeared.
        if (*c.outcome) {
            EXPECT_EQ(first.rfind(c.outcome, 0), 0u) << first;
        } else {
            EXPECT_TRUE(first.empty()) << first;
        }
        EXPECT_EQ(later.out.status_rows, now.out.status_rows);
        EXPECT_EQ(later.out.rows, now.out.rows);
        EXPECT_EQ(later.words, now.words);
        EXPECT_TRUE(later.accesses.seen == now.accesses.seen) << "the observers saw other accesses or times";
    }
}

struct Env {
    std::string dir;
    // Clears settings inherited from the shell that could change a result. It also unsets
    // VXPROG_SIM_FAULTS, so a case that wants faults must set them after building its Env.
    explicit Env(const std::string& d) : dir(d) {
        ::setenv("VXPROG_SIM_CLOCK", "virtual", 1);
        ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
        for (const char* name : {"VXPROG_TRACE", "VXPROG_UNLOCK_CODE", "VXPROG_SIM_PORTS", "VXPROG_PARPORT",
                                 "VXPROG_VERIFY", "VXPROG_SIM_FAULTS", "VXPROG_SIM_JIG"})
            ::unsetenv(name);
    }
    ~Env() {
        for (const char* name : {"VXPROG_ADAPTER", "VXPROG_PAGER", "VXPROG_SIM_CLOCK", "XDG_STATE_HOME", "VXPROG_SIM_FAULTS"})
            ::unsetenv(name);
    }
};


struct CliCase {
    const char* what;
    const char* command;  // read, write or verify
    bool pager;
    std::uint16_t word19;
    double flips;
    int status;  // as it ends on a face that samples at once
};

struct CliRun {
    int status = -1;
    cli::Image file{}, chip{};
};

CliRun run_command(const CliCase& c, bool late, const std::string& dir) {
    CliRun r;
    // Each case reuses the same directory, so the images of the case before must go first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Env env(dir);
    const std::string pager = dir + "/pager.img", file = dir + "/file.img", out = dir + "/out.img";
    cli::Image chip{};
    const sim::Words w = written_words();
    for (int k = 0; k < 64; ++k) chip[static_cast<std::size_t>(k)] = w[static_cast<std::size_t>(k)];
    if (c.word19) chip[19] = c.word19;
    cli::Image image = chip;
    // Word 4 changes from 0x8761 to 0x8661 and the checksum is then renewed, so a write has a
    // valid image that differs from the chip. A verify is given the chip's own words instead.
    image[4] ^= 0x0100;
    image = checksummed(image);
    EXPECT_FALSE(cli::save_image(pager, chip, true));
    EXPECT_FALSE(cli::save_image(file, std::string(c.command) == "verify" ? chip : image, true));
    char faults[64];
    // The "sim" run gets its faults from this text, for example flip=0.001:5, and the "late" run
    // from late_pager(). Rate and seed must agree in both places, or the two runs would not be
    // comparable.
    std::snprintf(faults, sizeof faults, "flip=%g:5", c.flips);
    sim::PagerConfig& config = late_pager();
    config = {};
    config.pager_path = pager;
    config.pager_none = !c.pager;
    config.faults.flip_rate = c.flips;
    config.faults.flip_seed = 5;
    ::setenv("VXPROG_ADAPTER", late ? "late" : "sim", 1);
    ::setenv("VXPROG_PAGER", c.pager ? pager.c_str() : "none", 1);
    if (c.flips > 0) ::setenv("VXPROG_SIM_FAULTS", faults, 1);
    const std::string command = c.command;
    if (command == "read")
        r.status = run_cli({"vxprog", "-q", "read", "--force", out});
    else
        r.status = run_cli({"vxprog", "-q", command, file});
    // After a failed read r.file stays all zero, so two failed runs still compare equal.
    if (command == "read" && r.status == 0) {
        EXPECT_FALSE(cli::load_image(out, r.file));
    }
    if (c.pager) {
        // Loaded from the pager's image file once the command has returned, so it shows what the
        // command left on the chip.
        EXPECT_FALSE(cli::load_image(pager, r.chip));
    }
    late_pager() = {};
    return r;
}

TEST(DeferredSamples, EveryPathOfTheCommandLineLooksOnlyAfterItsDuePoint) {
    ScratchDir scratch;
    const CliCase cases[] = {
        {"read", "read", true, 0, 0, 0},
        {"read of a locked pager", "read", true, 0x5AA5, 0, 4},
        {"read with no pager", "read", false, 0, 0, 3},
        {"read on a noisy DO (words read again until they agree)", "read", true, 0, 1e-3, 0},
        {"write", "write", true, 0, 0, 0},
        {"write on a noisy DO", "write", true, 0, 1e-3, 1},
        {"verify", "verify", true, 0, 0, 0},
        {"verify with no pager", "verify", false, 0, 0, 3},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.what);
        const CliRun now = run_command(c, false, scratch.file("now"));
        const CliRun later = run_command(c, true, scratch.file("later"));
        // Only the run that samples at once is held to the table; the deferred run is then held to
        // that one.
        EXPECT_EQ(now.status, c.status);
        EXPECT_EQ(later.status, now.status);
        EXPECT_EQ(later.file, now.file);
        EXPECT_EQ(later.chip, now.chip);
    }
}

TEST(DeferredSamples, TheJigPollSeesNoChipAtItsDuePoint) {
    ScratchDir scratch;
    for (const bool pager : {true, false}) {
        SCOPED_TRACE(pager ? "a pager in the jig" : "an empty jig");
        Env env(scratch.file("jig"));
        late_pager() = {};
        late_pager().pager_none = !pager;
        ::setenv("VXPROG_ADAPTER", "late", 1);
        app::ProgramSettings settings;
        ASSERT_FALSE(app::read_program_settings([](const char* n) { return std::getenv(n); }, settings));
        std::string error;
        auto session = cli::Session::open(settings, error);
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->start());
        EXPECT_EQ(cli::poll_jig(*session), pager ? cli::JigReading::pager : cli::JigReading::empty);
        // Closes the session before the configuration it was opened from is reset and before Env
        // removes the variables.
        session.reset();
        late_pager() = {};
    }
}

}  // namespace
}  // namespace vx::test
