// The direct backend on the fake kernel: which bases it asks for, what it
// says when it may not, and that a run touches no port beyond the three bases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "adapters/direct/direct_backend.h"
#include "platform/sys/sys.h"
#include "tests/hw_run.h"
#include "tests/voice_heard.h"

namespace vx::test {
namespace {

using platform::error_text;
using Lines = std::vector<std::string>;

std::string hex(unsigned v) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%x", v);
    return s;
}

const std::string ioports_free =
    "0000-0cf7 : PCI Bus 0000:00\n"
    "  0020-0021 : pic1\n"
    "  02f8-02ff : serial\n"
    "  03c0-03df : vga+\n";

struct DirectCase {
    const char* what;
    std::string ioports;      // empty: no /proc/ioports
    std::string lockdown;     // /sys/kernel/security/lockdown; empty: none
    bool root;
    std::map<std::uint16_t, int> ioperm_errors;
    Lines ioperm_calls;       // the requests made at start
    std::vector<Lines> lines; // pieces of each line
    std::string parport0_base = "";  // /proc/sys/dev/parport/parport0/base-addr
};

TEST(DirectBackend, WhichBasesItAsksFor) {
    const std::vector<DirectCase> cases = {
        {"all three free", ioports_free, "", true, {}, {"ioperm 0x378 3 on", "ioperm 0x278 3 on", "ioperm 0x3bc 3 on"}, {}},
        {"0x378 held by the parport driver",
         ioports_free + "  0378-037a : parport0\n",
         "",
         true,
         {},
         {"ioperm 0x278 3 on", "ioperm 0x3bc 3 on"},
         {{"0x378 is held by the kernel driver parport0 (/proc/ioports: 0378-037a), so it was not opened",
           "use the default adapter (VXPROG_ADAPTER=parport), or unload the driver (rmmod lp ppdev parport_pc)"}}},
        {"0x3BC held by another driver",
         ioports_free + "  03bc-03bf : lpt-other\n",
         "",
         true,
         {},
         {"ioperm 0x378 3 on", "ioperm 0x278 3 on"},
         {{"0x3BC is held by the kernel driver lpt-other", "or unload the driver that holds it"}}},
        // With CAP_SYS_RAWIO but not CAP_SYS_ADMIN every address reads 0;
        // the parport driver's list still shows that it holds 0x378.
        {"addresses hidden, the parport driver at 0x378",
         "0000-0000 : PCI Bus 0000:00\n  0000-0000 : pic1\n  0000-0000 : parport0\n",
         "",
         false,
         {},
         {"ioperm 0x278 3 on", "ioperm 0x3bc 3 on"},
         {{"0x378 is held by the kernel driver parport0"}},
         "888\t1912\n"},
        {"no /proc/ioports",
         "",
         "",
         true,
         {},
         {"ioperm 0x378 3 on", "ioperm 0x278 3 on", "ioperm 0x3bc 3 on"},
         {{"/proc/ioports cannot be read"}}},
        // A refusal for want of privilege is one line, however many bases.
        {"not root",
         ioports_free,
         "",
         false,
         {{0x378, EPERM}, {0x278, EPERM}, {0x3BC, EPERM}},
         {"ioperm 0x378 3 on = -" + error_text(EPERM)},
         {{"direct port I/O at 0x378 refused (ioperm: " + error_text(EPERM) + ")",
           "needs root or CAP_SYS_RAWIO", "(VXPROG_ADAPTER=parport), which needs only the lp group"}}},
        {"root, and still refused",
         ioports_free,
         "",
         true,
         {{0x378, EPERM}},
         {"ioperm 0x378 3 on = -" + error_text(EPERM)},
         {{"although running as root: the kernel is in lockdown", "use the default adapter (VXPROG_ADAPTER=parport)"}}},
        {"lockdown named by the kernel",
         ioports_free,
         "none [integrity] confidentiality\n",
         false,
         {{0x378, EPERM}},
         {"ioperm 0x378 3 on = -" + error_text(EPERM)},
         {{"the kernel is in lockdown (integrity), which forbids direct port I/O even to root"}}},
        {"lockdown off, not root",
         ioports_free,
         "[none] integrity confidentiality\n",
         false,
         {{0x378, EPERM}},
         {"ioperm 0x378 3 on = -" + error_text(EPERM)},
         {{"needs root or CAP_SYS_RAWIO"}}},
        {"another error on one base",
         ioports_free,
         "",
         true,
         {{0x278, EINVAL}},
         {"ioperm 0x378 3 on", "ioperm 0x278 3 on = -" + error_text(EINVAL), "ioperm 0x3bc 3 on"},
         {{"direct port I/O at 0x278 refused (ioperm: " + error_text(EINVAL) + ")"}}},
    };
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.what);
        HwRun r;
        if (!c.ioports.empty()) r.tree.file("/proc/ioports", c.ioports);
        if (!c.lockdown.empty()) r.tree.file("/sys/kernel/security/lockdown", c.lockdown);
        if (!c.parport0_base.empty()) r.tree.file("/proc/sys/dev/parport/parport0/base-addr", c.parport0_base);
        r.sys.is_root = c.root;
        for (const std::uint16_t base : {0x378, 0x278, 0x3BC}) {
            const auto e = c.ioperm_errors.find(base);
            r.sys.add_isa_port(base, &r.printer, e == c.ioperm_errors.end() ? 0 : e->second);
        }
        adapters::direct::DirectBackend backend(r.sys);
        EXPECT_EQ(r.sys.log, c.ioperm_calls);
        const Lines lines = backend.diagnostics();
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k)
            for (const std::string& piece : c.lines[k]) EXPECT_TRUE(contains(lines[k], piece)) << lines[k];
        // A base not granted reads 0xFF and is never touched.
        r.sys.log.clear();
        for (const std::uint16_t base : {0x378, 0x278, 0x3BC}) {
            const bool granted = std::find(c.ioperm_calls.begin(), c.ioperm_calls.end(),
                                           "ioperm " + hex(base) + " 3 on") != c.ioperm_calls.end();
            backend.out(base, 0x55);
            EXPECT_EQ(backend.in(base), granted ? 0x55 : 0xFF) << hex(base);
        }
        EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
        backend.release();
        EXPECT_EQ(r.sys.permitted_count(), 0u);
    }
}

// The whole run on x86 port I/O: the ID writer at 0x278, 0x378 a printer
// port, nothing at 0x3BC. The interrupt controller's mask (0x21) and every
// port beyond the three registers of each base stay untouched, the status
// register takes no writes, and the ports are given back at the end.
// Each base granted is told at the narrative level; one held by a driver
// is said as before, at every level.
TEST(DirectBackend, TheBasesGrantedAreToldAtTheNarrativeLevel) {
    struct Case {
        platform::Level level;
        std::string said;
    };
    const Case cases[] = {
        {platform::Level::result, ""},
        {platform::Level::detail,
         "vxprog: 0x278: direct port I/O granted (ioperm), registers 0x278 to 0x27A\n"
         "vxprog: 0x3BC: direct port I/O granted (ioperm), registers 0x3BC to 0x3BE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        HwRun r;
        r.tree.file("/proc/ioports", ioports_free + "  0378-037a : parport0\n");
        r.sys.is_root = true;
        r.sys.add_isa_port(0x278, &r.adapter);
        r.env["VXPROG_ADAPTER"] = "direct";
        const Heard heard(c.level);
        ASSERT_TRUE(r.run()) << r.error;
        EXPECT_EQ(heard.text(), c.said);
        EXPECT_TRUE(contains(r.diagnostics.at(0), "0x378 is held by the kernel driver parport0")) << r.diagnostics.at(0);
    }
}

TEST(DirectBackend, ARunTouchesOnlyTheThreeBases) {
    HwRun r;
    r.tree.file("/proc/ioports", ioports_free);
    r.sys.is_root = true;
    r.sys.add_isa_port(0x378, &r.printer);
    r.sys.add_isa_port(0x278, &r.adapter);
    r.chip.set_word(5, 0x0FF0);
    r.env["VXPROG_ADAPTER"] = "direct";
    ASSERT_TRUE(r.run(5)) << r.error;
    EXPECT_TRUE(r.main_screen_shown());
    EXPECT_EQ(r.word, 0x0FF0);
    EXPECT_TRUE(r.chip.faults().empty()) << r.chip.faults().front().what;
    EXPECT_EQ(r.status, 0);
    r.finish();
    EXPECT_TRUE(r.sys.misuse.empty()) << r.sys.misuse.front();
    EXPECT_EQ(r.sys.permitted_count(), 0u);
    for (const std::string& l : r.sys.log) {
        if (l.rfind("inb ", 0) != 0 && l.rfind("outb ", 0) != 0) continue;
        const unsigned port = std::stoul(l.substr(l.find(' ') + 1), nullptr, 16);
        const bool ours = (port >= 0x378 && port <= 0x37A) || (port >= 0x278 && port <= 0x27A) ||
                          (port >= 0x3BC && port <= 0x3BE);
        EXPECT_TRUE(ours) << l;
        if (l.rfind("outb ", 0) == 0) {
            EXPECT_NE(port & 3, 1u) << "a write to a status register: " << l;
        }
    }
    // The probe's zeroing reaches 0x378 and its control register, and 0x3BC.
    const Lines start(r.sys.log.begin() + 3, r.sys.log.begin() + 6);
    EXPECT_EQ(start, (Lines{"outb 0x378 0x00", "outb 0x37a 0x00", "outb 0x3bc 0x00"}));
    EXPECT_EQ(Lines(r.sys.log.end() - 3, r.sys.log.end()),
              (Lines{"ioperm 0x378 3 off", "ioperm 0x278 3 off", "ioperm 0x3bc 3 off"}));
}

TEST(DirectBackend, ControlWritesKeepToTheFourOutputs) {
    HwRun r;
    r.tree.file("/proc/ioports", ioports_free);
    r.sys.add_isa_port(0x378, &r.printer);
    adapters::direct::DirectBackend backend(r.sys);
    r.sys.log.clear();
    backend.out(0x37A, 0xFF);
    backend.out(0x37A, 0x30);
    EXPECT_EQ(r.sys.log, (Lines{"outb 0x37a 0x0f", "outb 0x37a 0x00"}));
}

}  // namespace
}  // namespace vx::test
