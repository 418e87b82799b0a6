#include "adapters/parport/ppdev_backend.h"
#include "platform/voice.h"

#include <cerrno>
#include <cstdio>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace vx::adapters::parport {
namespace {

// The character-device major number of ppdev.
constexpr int ppdev_major = 99;
// Control bits 0 to 3 are the strobe, auto-feed, init and select-in outputs.
// Bit 4 would enable the port's interrupt, which the kernel owns, and bit 5
// would turn the data lines into inputs.
constexpr std::uint8_t control_outputs = 0x0F;

std::string where(const std::string& device, std::uint16_t base) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", base);
    return platform::shown_value(device, 4096) + " (at " + s + ")";
}

std::string open_advice(int e) {
    switch (e) {
    case EACCES:
    case EPERM:
        return "add your user to the lp group, or run as root";
    case ENOENT:
        return "check the device name; the ppdev module makes /dev/parportN (modprobe ppdev)";
    case ENXIO:
    case ENODEV:
        return "the port has gone; load the drivers (modprobe parport_pc ppdev) and check the card";
    default:
        return "check the device and its driver";
    }
}

}  // namespace

PpdevBackend::PpdevBackend(platform::Sys& sys, const ParportMap& map) : sys_(sys), diagnostics_(map.notes) {
    for (std::size_t k = 0; k < ports_.size(); ++k) {
        ports_[k].base = candidate_bases[k];
        ports_[k].device = map.devices[k];
        if (!ports_[k].device.empty()) open_port(ports_[k]);
    }
}

PpdevBackend::~PpdevBackend() {
    const std::size_t before = diagnostics_.size();
    release();
    platform::say_added(diagnostics_, before);
}

void PpdevBackend::open_port(Port& p) {
    const std::string at = where(p.device, p.base);
    const int major = sys_.char_device_major(p.device);
    if (major < 0 && major != -ENODEV) {
        diagnostics_.push_back(at + ": cannot open: " + platform::error_text(-major) + "; " + open_advice(-major));
        return;
    }
    if (major != ppdev_major) {
        diagnostics_.push_back(at + ": not a parallel port device (ppdev makes character devices of major number 99, "
                              "/dev/parportN); check the name");
        return;
    }
    platform::SysFd fd(sys_, sys_.open(p.device));
    if (!fd) {
        diagnostics_.push_back(at + ": cannot open: " + platform::error_text(-fd.get()) + "; " + open_advice(-fd.get()));
        return;
    }
    // Exclusive: no other driver may use the port between two of our line
    // changes, or the EEPROM sees lines it was never sent.
    int r = sys_.ioctl(fd.get(), PPEXCL, nullptr);
    if (r < 0) {
        diagnostics_.push_back(at + ": cannot have the port to itself (PPEXCL): " + platform::error_text(-r) +
                         (r == -ENOTTY ? "; this is not a ppdev device, check the name" : ""));
    } else if ((r = sys_.ioctl(fd.get(), PPCLAIM, nullptr)) < 0) {
        const bool held = r == -EBUSY || r == -ENXIO || r == -ENODEV;
        diagnostics_.push_back(at + ": cannot claim the port (PPCLAIM): " + platform::error_text(-r) +
                         (held ? "; another driver holds the port (for example the lp printer driver: rmmod lp)"
                               : "; check the port's driver (parport_pc)"));
    } else {
        p.claimed = true;
        int forward = 0;
        r = sys_.ioctl(fd.get(), PPDATADIR, &forward);
        if (r >= 0) {
            p.fd = std::move(fd);
            platform::say_at(platform::Level::narrative,
                             at + ": opened, the port claimed for this program alone, its data lines outputs");
            return;
        }
        diagnostics_.push_back(at + ": cannot make the data lines outputs (PPDATADIR): " + platform::error_text(-r));
        if ((r = sys_.ioctl(fd.get(), PPRELEASE, nullptr)) < 0)
            diagnostics_.push_back(at + ": cannot release the port (PPRELEASE): " + platform::error_text(-r));
        p.claimed = false;
    }
    // fd closes here, its close unreported: nothing was written through it.
}

bool PpdevBackend::opened() const {
    for (const Port& p : ports_)
        if (p.claimed) return true;
    return false;
}

std::string PpdevBackend::device_at(std::uint16_t base) const {
    for (const Port& p : ports_)
        if (p.base == base) return p.device;
    return {};
}

void PpdevBackend::release() {
    for (Port& p : ports_) {
        if (!p.fd) continue;
        if (p.claimed) {
            const int r = sys_.ioctl(p.fd.get(), PPRELEASE, nullptr);
            // A port that already failed is not reported twice.
            if (r < 0 && !p.failed)
                diagnostics_.push_back(where(p.device, p.base) + ": cannot release the port (PPRELEASE): " + platform::error_text(-r));
        }
        const int r = p.fd.reset();
        if (r < 0 && !p.failed) diagnostics_.push_back(where(p.device, p.base) + ": close failed: " + platform::error_text(-r));
        p.claimed = false;
    }
}

PpdevBackend::Port* PpdevBackend::usable(std::uint16_t address, int& reg) {
    for (Port& p : ports_) {
        if (address < p.base || address > p.base + 2) continue;
        reg = address - p.base;
        return p.claimed && !p.failed ? &p : nullptr;
    }
    return nullptr;
}

bool PpdevBackend::run(Port& p, unsigned long request, void* arg, const char* name) {
    const int r = sys_.ioctl(p.fd.get(), request, arg);
    if (r >= 0) return true;
    p.failed = true;
    diagnostics_.push_back(where(p.device, p.base) + ": " + name + " failed during the run: " + platform::error_text(-r) +
                     "; the port was taken as unplugged from then on (check the cable, the card and its driver)");
    return false;
}

std::uint8_t PpdevBackend::in(std::uint16_t address) {
    int reg = 0;
    Port* p = usable(address, reg);
    if (!p) return 0xFF;
    unsigned char v = 0xFF;
    static constexpr unsigned long requests[3] = {PPRDATA, PPRSTATUS, PPRCONTROL};
    static constexpr const char* names[3] = {"PPRDATA", "PPRSTATUS", "PPRCONTROL"};
    return run(*p, requests[reg], &v, names[reg]) ? v : 0xFF;
}

void PpdevBackend::out(std::uint16_t address, std::uint8_t value) {
    int reg = 0;
    Port* p = usable(address, reg);
    if (!p) return;
    unsigned char v = value;
    if (reg == 0) {
        run(*p, PPWDATA, &v, "PPWDATA");
    } else if (reg == 2) {
        v &= control_outputs;
        run(*p, PPWCONTROL, &v, "PPWCONTROL");
    }
    // The status register has no writable bits.
}

}  // namespace vx::adapters::parport
