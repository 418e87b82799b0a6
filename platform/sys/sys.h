// The system calls of the hardware backends, behind one small interface so
// that tests can put a fake kernel in place of the real one. The kernel's own
// files (/proc, /sys) are read below a root directory, "/" on a real machine
// and a temporary tree in a test.
#pragma once
#include <utility>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::platform {

// Calls that can fail give 0 or more on success and -errno on failure.
class Sys {
public:
    explicit Sys(std::string root = "/");
    virtual ~Sys() = default;
    Sys(const Sys&) = delete;
    Sys& operator=(const Sys&) = delete;

    // The major number of the character device at path; -ENODEV when path
    // is something else, -errno when it cannot be looked at.
    virtual int char_device_major(const std::string& path) = 0;
    // Opens read-write, close-on-exec, never as a controlling terminal.
    virtual int open(const std::string& path) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int ioperm(std::uint16_t from, unsigned count, bool on) = 0;
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;
    // The effective user is root.
    virtual bool root() = 0;

    // A file of the kernel, path absolute as on the machine; nothing when it
    // is missing or unreadable. Files larger than 1 MiB are cut there.
    std::optional<std::string> read_file(const std::string& path) const;
    // The names in a directory (no "." or ".."), sorted; nothing when it is missing.
    std::optional<std::vector<std::string>> list_dir(const std::string& path) const;

private:
    std::string under_root(const std::string& path) const;
    std::string root_;
};

// The machine's own kernel.
class RealSys final : public Sys {
public:
    RealSys() = default;
    int char_device_major(const std::string& path) override;
    int open(const std::string& path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void* arg) override;
    int ioperm(std::uint16_t from, unsigned count, bool on) override;
    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;
    bool root() override;
};

// The error text of the system for an errno value, as strerror gives it.
std::string error_text(int errno_value);

// A descriptor opened through a Sys, closed through it when the owner goes.
class SysFd {
public:
    SysFd() = default;
    SysFd(Sys& sys, int fd) : sys_(&sys), fd_(fd) {}
    SysFd(SysFd&& other) noexcept : sys_(other.sys_), fd_(other.release()) {}
    SysFd& operator=(SysFd&& other) noexcept {
        if (this != &other) {
            (void)reset();
            sys_ = other.sys_;
            fd_ = other.release();
        }
        return *this;
    }
    SysFd(const SysFd&) = delete;
    SysFd& operator=(const SysFd&) = delete;
    ~SysFd() { (void)reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now: what close returned, 0 when none was open.
    int reset() { return fd_ >= 0 ? sys_->close(release()) : 0; }

private:
    Sys* sys_ = nullptr;
    int fd_ = -1;
};

}  // namespace vx::platform
