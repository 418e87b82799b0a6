#include "adapters/direct/direct_backend.h"
#include "platform/voice.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "adapters/direct/ioports.h"
#include "adapters/parport/parport_map.h"

namespace vx::adapters::direct {
namespace {

constexpr unsigned registers = 3;  // data, status, control
constexpr std::uint8_t control_outputs = 0x0F;  // see PpdevBackend: no interrupt, no input direction

std::string hex(std::uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", v);
    return s;
}

// As /proc/ioports writes a range.
std::string range(const IoRange& r) {
    char s[24];
    std::snprintf(s, sizeof s, "%04x-%04x", r.first, r.last);
    return s;
}

// The kernel's lockdown state, "none [integrity] confidentiality", with the
// mode in force in brackets.
std::string lockdown_mode(const platform::Sys& sys) {
    const auto text = sys.read_file("/sys/kernel/security/lockdown");
    if (!text) return "";
    const auto open = text->find('['), close = text->find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return "";
    const std::string mode = text->substr(open + 1, close - open - 1);
    return mode == "none" ? "" : mode;
}

std::string refused(platform::Sys& sys, std::uint16_t base, int e) {
    const std::string what = "direct port I/O at " + hex(base) + " refused (ioperm: " + platform::error_text(e) + ")";
    if (e != EPERM) return what + "; use the default adapter (VXPROG_ADAPTER=parport)";
    const std::string mode = lockdown_mode(sys);
    if (!mode.empty())
        return what + ": the kernel is in lockdown (" + mode +
               "), which forbids direct port I/O even to root; use the default adapter (VXPROG_ADAPTER=parport)";
    if (sys.root())
        return what + " although running as root: the kernel is in lockdown (for example under Secure Boot), or "
                      "a container withholds CAP_SYS_RAWIO; use the default adapter (VXPROG_ADAPTER=parport)";
    return what + ": direct port I/O needs root or CAP_SYS_RAWIO; run as root, or use the default adapter "
                  "(VXPROG_ADAPTER=parport), which needs only the lp group";
}

std::string unload_advice(const std::string& driver) {
    if (driver.rfind("parport", 0) == 0)
        return "use the default adapter (VXPROG_ADAPTER=parport), or unload the driver (rmmod lp ppdev parport_pc)";
    return "use the default adapter (VXPROG_ADAPTER=parport), or unload the driver that holds it";
}

}  // namespace

DirectBackend::DirectBackend(platform::Sys& sys) : sys_(sys) {
    const auto listing = sys_.read_file("/proc/ioports");
    std::vector<IoRange> ranges = listing ? parse_ioports(*listing) : std::vector<IoRange>{};
    if (!listing)
        diagnostics_.push_back("/proc/ioports cannot be read: the bases were opened without checking for kernel drivers");
    // Without CAP_SYS_ADMIN the kernel shows every range as 0000-0000; the
    // parallel-port driver's own list still tells which bases it holds.
    const bool hidden = !ranges.empty() && std::all_of(ranges.begin(), ranges.end(), [](const IoRange& r) {
        return r.first == 0 && r.last == 0;
    });
    if (hidden) {
        ranges.clear();
        for (const parport::KernelPort& p : parport::kernel_ports(sys_))
            ranges.push_back({p.base, p.base + registers - 1u, p.name, 0});
    }
    for (std::size_t k = 0; k < bases_.size(); ++k) {
        Base& b = bases_[k];
        b.base = parport::candidate_bases[k];
        // Two drivers on one port fight over its lines.
        if (const IoRange* held = holder(ranges, b.base, registers)) {
            diagnostics_.push_back(hex(b.base) + " is held by the kernel driver " + held->name + " (" + (hidden ? "/proc/sys/dev/parport" : "/proc/ioports") + ": " +
                             range(*held) + "), so it was not opened; " +
                             unload_advice(held->name));
            continue;
        }
        const int r = sys_.ioperm(b.base, registers, true);
        if (r == 0) {
            b.granted = true;
            platform::say_at(platform::Level::narrative, hex(b.base) + ": direct port I/O granted (ioperm), registers " +
                                                             hex(b.base) + " to " + hex(b.base + registers - 1u));
            continue;
        }
        diagnostics_.push_back(refused(sys_, b.base, -r));
        // A refusal for want of privilege holds for every base alike.
        if (r == -EPERM) break;
    }
}

DirectBackend::~DirectBackend() {
    const std::size_t before = diagnostics_.size();
    release();
    platform::say_added(diagnostics_, before);
}

void DirectBackend::release() {
    for (Base& b : bases_) {
        if (!b.granted) continue;
        b.granted = false;
        if (const int r = sys_.ioperm(b.base, registers, false); r < 0)
            diagnostics_.push_back("giving back the ports at " + hex(b.base) + " failed (ioperm: " + platform::error_text(-r) + ")");
    }
}

bool DirectBackend::opened() const {
    return std::any_of(bases_.begin(), bases_.end(), [](const Base& b) { return b.granted; });
}

DirectBackend::Base* DirectBackend::granted(std::uint16_t address) {
    for (Base& b : bases_)
        if (address >= b.base && address < b.base + registers) return b.granted ? &b : nullptr;
    return nullptr;
}

std::uint8_t DirectBackend::in(std::uint16_t address) { return granted(address) ? sys_.inb(address) : 0xFF; }

void DirectBackend::out(std::uint16_t address, std::uint8_t value) {
    Base* b = granted(address);
    if (!b) return;
    const unsigned reg = address - b->base;
    if (reg == 0)
        sys_.outb(address, value);
    else if (reg == 2)
        sys_.outb(address, static_cast<std::uint8_t>(value & control_outputs));
    // The status register has no writable bits: as with ppdev, writes to it are dropped.
}

}  // namespace vx::adapters::direct
