// The ppdev backend on the fake kernel: the ioctls that the probe, the
// start-up, a word read and the exit make, and what the operator is told
// when a device cannot be had or fails during the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "adapters/parport/parport_map.h"
#include "adapters/parport/ppdev_backend.h"
#include "platform/sys/sys.h"
#include "tests/hw_run.h"
#include "tests/voice_heard.h"

namespace vx::test {
namespace {

using platform::error_text;
using Lines = std::vector<std::string>;

Lines concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One port at 0x378 as /proc lists it, with the ID writer on it.
void adapter_at_378(HwRun& r) {
    r.tree.parport("parport0", "888\t1912\n");
    r.sys.add_device("/dev/parport0", &r.adapter);
}

const Lines open_and_claim = {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3", "PPDATADIR 3 0"};

// The probe finds the ID writer at 0x378. Writes to the status register
// (0x379) and to the empty base 0x3BC make no ioctl; the control register
// gets the 0 of the second zeroing write.
const Lines probe_at_378 = {
    "PPWDATA 3 0x00",                              // 16-bit 0 to 0x378
    "PPWCONTROL 3 0x00",                           // 16-bit 0 to 0x379: 0x37A
    "PPWDATA 3 0x55",                              // 0x0055 to 0x378
    "PPRDATA 3 = 0x55", "PPRSTATUS 3 = 0xef",      // 16-bit read of 0x378
    "PPRDATA 3 = 0x55", "PPWDATA 3 0x55",          // loop line low
    "PPRSTATUS 3 = 0xef",                          // loop input low
    "PPRDATA 3 = 0x55", "PPWDATA 3 0x57",          // loop line high
    "PPRSTATUS 3 = 0xff",                          // loop input high: the adapter
};
// CS, DI and SK low, then the pager supply (bits 4 and 5) high: 0x72.
const Lines idle_levels = {
    "PPRDATA 3 = 0x57", "PPWDATA 3 0x53", "PPRDATA 3 = 0x53", "PPWDATA 3 0x52", "PPRDATA 3 = 0x52",
    "PPWDATA 3 0x52",   "PPRDATA 3 = 0x52", "PPWDATA 3 0x52", "PPRDATA 3 = 0x52", "PPWDATA 3 0x72",
};
// Esc: CS, SK and the supply lines low, each a read and a write.
const Lines exit_levels = {
    "PPRDATA 3 = 0x72", "PPWDATA 3 0x72", "PPRDATA 3 = 0x72", "PPWDATA 3 0x72",
    "PPRDATA 3 = 0x72", "PPWDATA 3 0x62", "PPRDATA 3 = 0x62", "PPWDATA 3 0x42",
};
const Lines release_and_close = {"PPRELEASE 3", "close 3"};

TEST(PpdevRun, ProbeStartUpAndExitAsIoctls) {
    HwRun r;
    adapter_at_378(r);
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_EQ(r.status, 0);
    r.finish();
    EXPECT_EQ(r.sys.log, concat({open_and_claim, probe_at_378, idle_levels, exit_levels, release_and_close}));
    EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
    EXPECT_EQ(r.sys.open_count(), 0u);
    EXPECT_TRUE(r.diagnostics.empty());
}

// A word read is 62 line changes (each PPRDATA and then PPWDATA of the
// register with one bit changed) and 16 status reads; the word comes back
// through status bit 5.
TEST(PpdevRun, AWordReadAsIoctls) {
    HwRun r;
    adapter_at_378(r);
    r.chip.set_word(5, 0xA55A);
    ASSERT_TRUE(r.run(5)) << r.error;
    EXPECT_EQ(r.word, 0xA55A);
    EXPECT_TRUE(r.chip.faults().empty()) << r.chip.faults().front().what;

    const Lines part = r.read_part();
    std::uint8_t latch = 0x72;  // the idle levels
    int changes = 0, samples = 0;
    std::vector<int> di_at_rising_sk;
    for (std::size_t k = 0; k < part.size(); ++k) {
        if (part[k].rfind("PPRSTATUS 3 = ", 0) == 0) {
            ++samples;
            continue;
        }
        char expect_read[32];
        std::snprintf(expect_read, sizeof expect_read, "PPRDATA 3 = 0x%02x", latch);
        ASSERT_EQ(part[k], expect_read) << "at " << k;
        ASSERT_LT(k + 1, part.size());
        ASSERT_EQ(part[k + 1].rfind("PPWDATA 3 0x", 0), 0u) << part[k + 1];
        const auto written = static_cast<std::uint8_t>(std::stoul(part[k + 1].substr(12), nullptr, 16));
        const std::uint8_t changed = latch ^ written;
        EXPECT_LE(__builtin_popcount(changed), 1) << part[k + 1];
        EXPECT_EQ(changed & ~0x0D, 0) << "only CS, SK and DI move: " << part[k + 1];
        if ((changed & 0x08) && (written & 0x08) && (written & 0x04)) di_at_rising_sk.push_back(written & 0x01);
        latch = written;
        ++changes;
        ++k;
    }
    EXPECT_EQ(changes, 62);
    EXPECT_EQ(samples, 17);  // the dummy bit, then the 16 data bits
    // The command: start bit, READ (10), word 5; then 16 clocks for the data.
    std::vector<int> command(di_at_rising_sk.begin(), di_at_rising_sk.begin() + 9);
    EXPECT_EQ(command, (std::vector<int>{1, 1, 0, 0, 0, 0, 1, 0, 1}));
    EXPECT_EQ(di_at_rising_sk.size(), 25u);
    EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
    r.finish();
    EXPECT_EQ(Lines(r.sys.log.end() - 2, r.sys.log.end()), release_and_close);
}

// A whole write (F1) and read (F4) of the pager through ppdev: every word
// arrives, the chip sees no protocol fault, and the read accepts the image.
TEST(PpdevRun, AWriteAndAReadOfThePager) {
    HwRun r;
    adapter_at_378(r);
    r.keys = {{0, 59, false}, {13, 0, false}, {0, 62, false}, {13, 0, false}};
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_EQ(r.status, 0);
    auto shown = [&](const std::string& message) {
        return std::any_of(r.status_rows.begin(), r.status_rows.end(),
                           [&](const std::string& row) { return row.rfind(message, 0) == 0; });
    };
    EXPECT_TRUE(shown("    Write OK! Press any key to continus"));
    EXPECT_TRUE(shown("   Read OK ! Press any Key to Continus"));
    EXPECT_EQ(r.chip.word(19), 0xAAAA);  // the image marker
    EXPECT_EQ(r.chip.word(12), 0x0931);  // the start frequency's digits
    EXPECT_EQ(r.chip.word(13), 0x1625);
    EXPECT_EQ(r.chip.completed_writes(), 60u);
    EXPECT_TRUE(r.chip.faults().empty()) << r.chip.faults().front().what;
    EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
    EXPECT_TRUE(r.diagnostics.empty());
}

TEST(PpdevRun, TheAdapterOnTheSecondOfTwoPorts) {
    HwRun r;
    r.tree.parport("parport0", "888\t1912\n");
    r.tree.parport("parport1", "53248\t53240\n");  // a PCIe card: at 0x278
    r.sys.add_device("/dev/parport0", &r.printer);
    r.sys.add_device("/dev/parport1", &r.adapter);
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_TRUE(r.main_screen_shown());
    EXPECT_EQ(r.status, 0);
    r.finish();
    EXPECT_EQ(r.sys.open_count(), 0u);
    EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
    // Both released, each once.
    int releases = 0;
    for (const std::string& l : r.sys.log) releases += l.rfind("PPRELEASE", 0) == 0;
    EXPECT_EQ(releases, 2);
}

// Each device opened is told at the narrative level, with its base; a
// device that cannot be had is said as before, at every level.
TEST(PpdevRun, TheOpenIsToldAtTheNarrativeLevel) {
    struct Case {
        platform::Level level;
        std::string said;
    };
    const Case cases[] = {
        {platform::Level::result, ""},
        {platform::Level::narrative,
         "vxprog: /dev/parport1 (at 0x278): opened, the port claimed for this program alone, its data lines "
         "outputs\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        HwRun r;
        r.tree.parport("parport0", "888\t1912\n");
        r.tree.parport("parport1", "53248\t53240\n");
        r.sys.add_device("/dev/parport1", &r.adapter);
        const Heard heard(c.level);
        ASSERT_TRUE(r.run()) << r.error;
        EXPECT_EQ(heard.text(), c.said);
        EXPECT_TRUE(contains(r.diagnostics.at(0), "/dev/parport0 (at 0x378): cannot open")) << r.diagnostics.at(0);
    }
}

TEST(PpdevRun, NamedDevicesReplaceTheListing) {
    HwRun r;
    r.tree.parport("parport0", "888\t1912\n");
    r.sys.add_device("/dev/parport0", &r.printer);
    r.sys.add_device("/dev/parport3", &r.adapter);
    r.env["VXPROG_PARPORT"] = "/dev/parport3";
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_TRUE(r.main_screen_shown());
    EXPECT_EQ(r.sys.log.front(), "open /dev/parport3 = 3");
    for (const std::string& l : r.sys.log) EXPECT_FALSE(contains(l, "/dev/parport0")) << l;
}

TEST(PpdevRun, ADeviceNamedTwiceIsRefusedAtStart) {
    HwRun r;
    r.env["VXPROG_PARPORT"] = "/dev/parport0,/dev/parport1,/dev/parport0";
    EXPECT_FALSE(r.run());
    EXPECT_EQ(r.error, "VXPROG_PARPORT names /dev/parport0 twice: a port can stand at one base only; give each device once");
    EXPECT_TRUE(r.sys.log.empty());
}

// A device that cannot be had leaves its base empty: with no other adapter
// the warning screen shows, and one line says what failed and what to do.
TEST(PpdevDiagnostics, ADeviceThatCannotBeHad) {
    struct Case {
        const char* what;
        std::function<void(platform::FakeSys::Device&)> fault;
        Lines log;
        std::vector<std::string> line;  // pieces of the one line
    };
    using Failure = platform::FakeSys::Device::Failure;
    const std::vector<Case> cases = {
        {"open: permission denied",
         [](auto& d) { d.open_error = EACCES; },
         {"open /dev/parport0 = -" + error_text(EACCES)},
         {"/dev/parport0 (at 0x378): cannot open: " + error_text(EACCES), "add your user to the lp group, or run as root"}},
        {"claim: busy",
         [](auto& d) { d.failures.push_back(Failure{PPCLAIM, EBUSY, 0}); },
         {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3 = -" + error_text(EBUSY), "close 3"},
         {"/dev/parport0 (at 0x378): cannot claim the port (PPCLAIM): " + error_text(EBUSY),
          "another driver holds the port (for example the lp printer driver: rmmod lp)"}},
        {"claim: no such device or address",
         [](auto& d) { d.failures.push_back(Failure{PPCLAIM, ENXIO, 0}); },
         {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3 = -" + error_text(ENXIO), "close 3"},
         {error_text(ENXIO), "another driver holds the port (for example the lp printer driver: rmmod lp)"}},
        {"claim: no such device",
         [](auto& d) { d.failures.push_back(Failure{PPCLAIM, ENODEV, 0}); },
         {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3 = -" + error_text(ENODEV), "close 3"},
         {error_text(ENODEV), "another driver holds the port"}},
        {"the data lines do not turn to outputs",
         [](auto& d) { d.failures.push_back(Failure{PPDATADIR, EIO, 0}); },
         {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3", "PPDATADIR 3 = -" + error_text(EIO), "PPRELEASE 3", "close 3"},
         {"cannot make the data lines outputs (PPDATADIR): " + error_text(EIO)}},
        {"not a ppdev device",
         [](auto& d) { d.major = 4; },
         {},
         {"/dev/parport0 (at 0x378): not a parallel port device"}},
        {"not a character device",
         [](auto& d) { d.major = -1; },
         {},
         {"not a parallel port device"}},
        {"a device that takes no ppdev requests",
         [](auto& d) { d.failures.push_back(Failure{PPEXCL, ENOTTY, 0}); },
         {"open /dev/parport0 = 3", "PPEXCL 3 = -" + error_text(ENOTTY), "close 3"},
         {"(PPEXCL): " + error_text(ENOTTY), "not a ppdev device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HwRun r;
        r.tree.parport("parport0", "888\t1912\n");
        c.fault(r.sys.add_device("/dev/parport0", &r.adapter));
        ASSERT_TRUE(r.run()) << r.error;
        EXPECT_TRUE(r.warning_shown());
        EXPECT_EQ(r.status, 0);
        r.finish();
        EXPECT_EQ(r.sys.log, c.log);
        EXPECT_EQ(r.sys.open_count(), 0u);
        EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
        ASSERT_EQ(r.diagnostics.size(), 1u);
        for (const std::string& piece : c.line) EXPECT_TRUE(contains(r.diagnostics[0], piece)) << r.diagnostics[0];
    }
}

TEST(PpdevDiagnostics, AMissingDevice) {
    HwRun r;
    r.env["VXPROG_PARPORT"] = "/dev/parport7";
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_TRUE(r.warning_shown());
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_TRUE(contains(r.diagnostics[0], "/dev/parport7 (at 0x378): cannot open: " + error_text(ENOENT)));
    EXPECT_TRUE(contains(r.diagnostics[0], "modprobe ppdev"));
}

// One port refused, the adapter on another: the run goes on, and the refusal
// is still reported.
TEST(PpdevDiagnostics, ARefusedPortBesideTheAdapter) {
    HwRun r;
    r.tree.parport("parport0", "888\t1912\n");
    r.tree.parport("parport1", "632\t1656\n");
    r.sys.add_device("/dev/parport0", &r.printer).open_error = EACCES;
    r.sys.add_device("/dev/parport1", &r.adapter);
    ASSERT_TRUE(r.run()) << r.error;
    EXPECT_TRUE(r.main_screen_shown());
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_TRUE(contains(r.diagnostics[0], "/dev/parport0 (at 0x378)"));
}

// An ioctl that fails during the run: from then on the port reads 0xFF and
// takes no writes, as if unplugged; no further request reaches it but the
// release, and one line names the device, the request and the error.
TEST(PpdevDiagnostics, AnIoctlFailingDuringTheRun) {
    using Failure = platform::FakeSys::Device::Failure;
    struct Case {
        const char* what;
        Failure failure;
        bool adapter_found;
        std::int64_t word;  // what the read at the first key wait gives
        std::string line;
    };
    const std::vector<Case> cases = {
        // The probe reads the status register three times.
        {"a status read in the word read", {PPRSTATUS, EIO, 3}, true, 0xFFFF, "PPRSTATUS failed during the run: " + error_text(EIO)},
        // The probe and the start-up write the data register nine times;
        // the thirteenth write raises SK for the start bit.
        {"a data write in the word read", {PPWDATA, ENODEV, 12}, true, 0xFFFF, "PPWDATA failed during the run: " + error_text(ENODEV)},
        {"a data read in the probe", {PPRDATA, EIO, 0}, false, -1, "PPRDATA failed during the run: " + error_text(EIO)},
        {"the write of the probe pattern", {PPWDATA, EIO, 1}, false, -1, "PPWDATA failed during the run: " + error_text(EIO)},
        {"the control write of the probe", {PPWCONTROL, EIO, 0}, false, -1, "PPWCONTROL failed during the run: " + error_text(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HwRun r;
        adapter_at_378(r);
        r.chip.set_word(5, 0x1234);
        r.sys.add_device("/dev/parport0", &r.adapter).failures.push_back(c.failure);
        ASSERT_TRUE(r.run(5)) << r.error;
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.main_screen_shown(), c.adapter_found);
        EXPECT_EQ(r.warning_shown(), !c.adapter_found);
        EXPECT_EQ(r.word, c.word);
        r.finish();
        // Nothing after the failing request but the release.
        const auto failed = std::find_if(r.sys.log.begin(), r.sys.log.end(),
                                         [](const std::string& l) { return contains(l, " = -"); });
        ASSERT_NE(failed, r.sys.log.end());
        Lines after;
        for (auto it = failed + 1; it != r.sys.log.end(); ++it)
            if (it->rfind("--", 0) != 0) after.push_back(*it);
        EXPECT_EQ(after, release_and_close);
        ASSERT_EQ(r.diagnostics.size(), 1u);
        EXPECT_TRUE(contains(r.diagnostics[0], "/dev/parport0 (at 0x378): " + c.line)) << r.diagnostics[0];
        EXPECT_TRUE(contains(r.diagnostics[0], "taken as unplugged")) << r.diagnostics[0];
    }
}

// The release at the end is checked too; a port that already failed is
// not reported a second time.
TEST(PpdevDiagnostics, ARefusedRelease) {
    using Failure = platform::FakeSys::Device::Failure;
    struct Case {
        const char* what;
        std::vector<Failure> failures;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"the release alone", {{PPRELEASE, EIO, 0}}, "cannot release the port (PPRELEASE): " + error_text(EIO)},
        {"the release after a failure in the run", {{PPRSTATUS, EIO, 3}, {PPRELEASE, ENODEV, 0}}, "PPRSTATUS failed during the run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HwRun r;
        adapter_at_378(r);
        r.sys.add_device("/dev/parport0", &r.adapter).failures = c.failures;
        ASSERT_TRUE(r.run(5)) << r.error;
        auto* backend = dynamic_cast<adapters::parport::PpdevBackend*>(r.backend.get());
        ASSERT_NE(backend, nullptr);
        backend->release();
        const Lines lines = backend->diagnostics();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(contains(lines[0], c.line)) << lines[0];
        EXPECT_EQ(r.sys.open_count(), 0u);
    }
}

// Only the four control outputs reach PPWCONTROL: never the interrupt
// enable (bit 4) nor the direction bit (bit 5).
TEST(PpdevRegisters, ControlWritesKeepToTheFourOutputs) {
    platform::FakeSys sys("/nonexistent");
    platform::FacePort port(nullptr);
    sys.add_device("/dev/parport0", &port);
    adapters::parport::ParportMap map;
    map.devices[0] = "/dev/parport0";
    adapters::parport::PpdevBackend backend(sys, map);
    for (const std::uint8_t v : {0x00, 0x0F, 0x10, 0x20, 0x3F, 0xFF, 0xE5}) backend.out(0x37A, v);
    backend.out(0x379, 0x12);  // the status register: dropped
    backend.out(0x37B, 0x12);  // beyond the port: nothing there
    EXPECT_EQ(backend.in(0x37B), 0xFF);
    EXPECT_EQ(backend.in(0x278), 0xFF);  // no device at this base
    const Lines expect = {"open /dev/parport0 = 3", "PPEXCL 3", "PPCLAIM 3", "PPDATADIR 3 0",
                          "PPWCONTROL 3 0x00", "PPWCONTROL 3 0x0f", "PPWCONTROL 3 0x00", "PPWCONTROL 3 0x00",
                          "PPWCONTROL 3 0x0f", "PPWCONTROL 3 0x0f", "PPWCONTROL 3 0x05"};
    EXPECT_EQ(sys.log, expect);
    EXPECT_TRUE(sys.misuse.empty());
    backend.release();
    backend.release();  // a second release has nothing left to do
    EXPECT_EQ(sys.log.size(), expect.size() + 2);
}

}  // namespace
}  // namespace vx::test
