#include "tests/hw_fake_sys.h"

#include <cerrno>
#include <cstdio>

#include <linux/ppdev.h>
#include <sys/ioctl.h>

namespace vx::platform {
namespace {

std::string hex(unsigned v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%02x", v);
    return s;
}

}  // namespace

std::string ppdev_request_name(unsigned long request) {
    switch (request) {
    case PPEXCL: return "PPEXCL";
    case PPCLAIM: return "PPCLAIM";
    case PPRELEASE: return "PPRELEASE";
    case PPDATADIR: return "PPDATADIR";
    case PPRDATA: return "PPRDATA";
    case PPWDATA: return "PPWDATA";
    case PPRSTATUS: return "PPRSTATUS";
    case PPRCONTROL: return "PPRCONTROL";
    case PPWCONTROL: return "PPWCONTROL";
    case PPFCONTROL: return "PPFCONTROL";
    case PPSETMODE: return "PPSETMODE";
    default: return "ioctl " + hex(static_cast<unsigned>(request));
    }
}

std::size_t FakeSys::permitted_count() const {
    std::size_t n = 0;
    for (const auto& [port, on] : permitted_) n += on;
    return n;
}

int FakeSys::char_device_major(const std::string& path) {
    const auto it = devices_.find(path);
    if (it == devices_.end()) return -ENOENT;
    return it->second.major < 0 ? -ENODEV : it->second.major;
}

int FakeSys::open(const std::string& path) {
    if (const auto chip = gpio_.find(path); chip != gpio_.end() && chip->second.open_error == 0) {
        const int fd = next_fd_++;
        open_[fd].path = path;
        log.push_back("open " + path + " = " + std::to_string(fd));
        return fd;
    }
    const auto it = devices_.find(path);
    const auto chip = gpio_.find(path);
    const int e = chip != gpio_.end() ? chip->second.open_error : it == devices_.end() ? ENOENT : it->second.open_error;
    if (e) {
        log.push_back("open " + path + " = -" + error_text(e));
        return -e;
    }
    const int fd = next_fd_++;
    open_[fd].path = path;
    log.push_back("open " + path + " = " + std::to_string(fd));
    return fd;
}

int FakeSys::close(int fd) {
    log.push_back("close " + std::to_string(fd));
    if (const auto it = open_.find(fd); it != open_.end() && !it->second.gpio_chip.empty())
        gpio_[it->second.gpio_chip].requested.clear();
    if (open_.erase(fd) == 0) {
        misuse.push_back("close of " + std::to_string(fd) + ", which is not open");
        return -EBADF;
    }
    return 0;
}

int FakeSys::ioctl(int fd, unsigned long request, void* arg) {
    const std::string name = ppdev_request_name(request);
    const std::string head = name + " " + std::to_string(fd);
    const auto it = open_.find(fd);
    if (it == open_.end()) {
        log.push_back(head + " = -EBADF");
        misuse.push_back(head + " on a descriptor that is not open");
        return -EBADF;
    }
    Open& o = it->second;
    if (gpio_.count(o.path) || !o.gpio_chip.empty()) return gpio_ioctl(fd, o.path, request, arg);
    Device& d = devices_[o.path];
    const unsigned nth = o.calls[request]++;
    for (const Device::Failure& f : d.failures)
        if (f.request == request && nth >= f.after) {
            log.push_back(head + " = -" + error_text(f.error));
            return -f.error;
        }

    auto* byte = static_cast<unsigned char*>(arg);
    auto refuse = [&](const std::string& why) {
        log.push_back(head + " = -EINVAL");
        misuse.push_back(head + ": " + why);
        return -EINVAL;
    };
    switch (request) {
    case PPEXCL:
        if (o.claimed) return refuse("PPEXCL after PPCLAIM has no effect");
        o.exclusive = true;
        log.push_back(head);
        return 0;
    case PPCLAIM:
        if (o.claimed) return refuse("claimed twice");
        if (!o.exclusive) misuse.push_back(head + ": claimed without PPEXCL");
        o.claimed = true;
        log.push_back(head);
        return 0;
    case PPRELEASE:
        if (!o.claimed) return refuse("released while not claimed");
        o.claimed = false;
        log.push_back(head);
        return 0;
    default:
        break;
    }
    // Everything else needs the port claimed first.
    if (!o.claimed) return refuse("the port is not claimed");
    switch (request) {
    case PPDATADIR: {
        const int dir = *static_cast<int*>(arg);
        log.push_back(head + " " + std::to_string(dir));
        if (dir != 0) misuse.push_back(head + ": data lines made inputs");
        return 0;
    }
    case PPWDATA:
        log.push_back(head + " " + hex(*byte));
        if (d.port) d.port->write(0, *byte);
        return 0;
    case PPWCONTROL:
        log.push_back(head + " " + hex(*byte));
        // parport_pc writes only the four output bits; ask for more and it
        // complains in the kernel log.
        if (*byte & 0xF0) misuse.push_back(head + " " + hex(*byte) + ": bits beyond the four control outputs");
        if (d.port) d.port->write(2, static_cast<std::uint8_t>(*byte & 0x0F));
        return 0;
    case PPRDATA:
    case PPRSTATUS:
    case PPRCONTROL: {
        const int reg = request == PPRDATA ? 0 : request == PPRSTATUS ? 1 : 2;
        std::uint8_t v = d.port ? d.port->read(reg) : 0xFF;
        if (reg == 2) v &= 0x0F;
        *byte = v;
        log.push_back(head + " = " + hex(v));
        return 0;
    }
    default:
        log.push_back(head + " = -ENOTTY");
        misuse.push_back(head + ": a request the backends have no business with");
        return -ENOTTY;
    }
}

int FakeSys::ioperm(std::uint16_t from, unsigned count, bool on) {
    const std::string head = "ioperm " + hex(from) + " " + std::to_string(count) + (on ? " on" : " off");
    const auto it = isa_.find(from);
    const int e = it == isa_.end() ? 0 : it->second.ioperm_error;
    if (e) {
        log.push_back(head + " = -" + error_text(e));
        return -e;
    }
    log.push_back(head);
    for (unsigned k = 0; k < count; ++k) permitted_[static_cast<std::uint16_t>(from + k)] = on;
    return 0;
}

std::uint8_t FakeSys::inb(std::uint16_t port) {
    std::uint8_t v = 0xFF;
    if (!permitted_[port]) {
        misuse.push_back("inb " + hex(port) + " without ioperm (the process would be killed)");
    } else {
        for (const auto& [base, isa] : isa_)
            if (port >= base && port <= base + 2 && isa.port) v = isa.port->read(port - base);
    }
    log.push_back("inb " + hex(port) + " = " + hex(v));
    return v;
}

void FakeSys::outb(std::uint16_t port, std::uint8_t value) {
    log.push_back("outb " + hex(port) + " " + hex(value));
    if (!permitted_[port]) {
        misuse.push_back("outb " + hex(port) + " without ioperm (the process would be killed)");
        return;
    }
    for (const auto& [base, isa] : isa_)
        if (port >= base && port <= base + 2 && isa.port) isa.port->write(port - base, value);
}

}  // namespace vx::platform
