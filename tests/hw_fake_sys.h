// A kernel for tests: ppdev devices and ISA ports stand on simulated parallel
// ports, /proc and /sys are a directory tree of the test's own, and every
// call is logged. It refuses what the kernel refuses (register requests on a
// port not claimed, port I/O without ioperm) and records those misuses.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <linux/gpio.h>

#include "platform/clock.h"
#include "platform/sys/sys.h"
#include "platform/lines/port_face.h"
#include "tests/cable_writer.h"

namespace vx::platform {

class FakeSys final : public Sys {
public:
    explicit FakeSys(std::string root) : Sys(std::move(root)) {}

    struct Device {
        platform::FacePort* port = nullptr;  // what answers the register requests
        int major = 99;                     // -1: not a character device
        int open_error = 0;                 // errno that open gives
        // A request that fails with an errno from its (after + 1)-th call on.
        struct Failure {
            unsigned long request;
            int error;
            unsigned after;
        };
        std::vector<Failure> failures;
    };
    Device& add_device(const std::string& path, platform::FacePort* port) {
        Device& d = devices_[path];
        d.port = port;
        return d;
    }
    // An ISA port for direct I/O; ioperm_error: what ioperm on it gives.
    void add_isa_port(std::uint16_t base, platform::FacePort* port, int ioperm_error = 0) {
        isa_[base] = {port, ioperm_error};
    }
    bool is_root = false;

    // A GPIO chip (/dev/gpiochipN; the test makes the /dev entry) with the
    // ID writer on its lines. Every ioctl on it or on its line request
    // costs cost_us of the clock: 3 us for a memory-mapped chip, about
    // 150 us for an expander behind I2C.
    struct GpioChip {
        std::string label;
        std::vector<std::string> lines;        // line names, at most 64
        std::map<unsigned, std::string> held;  // lines another consumer holds
        bool bias = true;                      // false: pull-ups are dropped, as the kernel does
        bool v2 = true;                        // false: a kernel older than 5.10
        unsigned cost_us = 3;
        int open_error = 0;
        std::vector<Device::Failure> failures;  // on the line request's descriptor
        test::CableWriter* writer = nullptr;
        // The last line request as it was made, and the lines held now.
        gpio_v2_line_request request{};
        std::vector<unsigned> requested;
        std::uint64_t levels = 0;  // output levels by offset
        std::vector<std::uint64_t> samples_us;  // when each GET_VALUES read the lines
    };
    GpioChip& add_gpio_chip(const std::string& path, std::string label, std::vector<std::string> lines) {
        GpioChip& c = gpio_[path];
        c.label = std::move(label);
        c.lines = std::move(lines);
        return c;
    }
    GpioChip* gpio_chip(const std::string& path) {
        const auto it = gpio_.find(path);
        return it == gpio_.end() ? nullptr : &it->second;
    }
    platform::VirtualClock* clock = nullptr;  // charged for the GPIO ioctls

    // The calls as lines, e.g. "open /dev/parport0 = 3", "PPWDATA 3 0x55",
    // "PPRSTATUS 3 = 0x7f", "inb 0x379 = 0xff".
    std::vector<std::string> log;
    // What the kernel would have refused or what would have hurt a machine.
    std::vector<std::string> misuse;
    // Descriptors open now, and ports with I/O permission now.
    std::size_t open_count() const { return open_.size(); }
    std::size_t permitted_count() const;

    int char_device_major(const std::string& path) override;
    int open(const std::string& path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int ioperm(std::uint16_t from, unsigned count, bool on) override;
    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    bool root() override { return is_root; }

private:
    int gpio_ioctl(int fd, const std::string& path, unsigned long request, void* arg);
    struct Open {
        std::string path;
        std::string gpio_chip;  // the chip of a line request's descriptor
        bool exclusive = false;
        bool claimed = false;
        std::map<unsigned long, unsigned> calls;
    };
    struct Isa {
        platform::FacePort* port;
        int ioperm_error;
    };
    std::map<std::string, Device> devices_;
    std::map<std::string, GpioChip> gpio_;
    std::map<int, Open> open_;
    std::map<std::uint16_t, Isa> isa_;
    std::map<std::uint16_t, bool> permitted_;  // per single port
    int next_fd_ = 3;
};

// The name of a ppdev request, as the fake logs it.
std::string ppdev_request_name(unsigned long request);

}  // namespace vx::platform
