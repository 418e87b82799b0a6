#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/sys/sys.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define VXPROG_X86_IO 1
#endif

namespace vx::platform {

int RealSys::char_device_major(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -errno;
    if (!S_ISCHR(st.st_mode)) return -ENODEV;
    return static_cast<int>(major(st.st_rdev));
}

int RealSys::open(const std::string& path) {
    int fd;
    do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

// A close that fails still frees the descriptor: it is never retried.
int RealSys::close(int fd) { return ::close(fd) == 0 ? 0 : -errno; }

int RealSys::ioctl(int fd, unsigned long request, void* arg) {
    // A claim can sleep until the port is free and is then cut short by a
    // signal; the register requests do the same thing again when repeated.
    int r;
    do r = ::ioctl(fd, request, arg);
    while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : r;
}

#ifdef VXPROG_X86_IO
int RealSys::ioperm(std::uint16_t from, unsigned count, bool on) {
    return ::ioperm(from, count, on ? 1 : 0) == 0 ? 0 : -errno;
}
std::uint8_t RealSys::inb(std::uint16_t port) { return ::inb(port); }
void RealSys::outb(std::uint16_t port, std::uint8_t value) { ::outb(value, port); }
#else
int RealSys::ioperm(std::uint16_t, unsigned, bool) { return -ENOSYS; }
std::uint8_t RealSys::inb(std::uint16_t) { return 0xFF; }
void RealSys::outb(std::uint16_t, std::uint8_t) {}
#endif

bool RealSys::root() { return ::geteuid() == 0; }

}  // namespace vx::platform
