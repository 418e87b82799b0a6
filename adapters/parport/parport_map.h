// Which Linux parallel-port device stands at each of the three bases the
// program probes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/sys.h"
#include "vxprog/idwriter.h"

namespace vx::adapters::parport {

// The bases in the order the program probes them.
inline constexpr std::array<std::uint16_t, 3> candidate_bases{idwriter::bases[0], idwriter::bases[1],
                                                              idwriter::bases[2]};

struct ParportMap {
    std::array<std::string, 3> devices;  // per candidate base; empty: nothing there
    std::vector<std::string> notes;      // for standard error at the end of the run
};

// The ports the kernel lists (/proc/sys/dev/parport, else /sys/class/ppdev):
// a port at 0x378, 0x278 or 0x3BC stands at its own base; ports elsewhere
// (PCI and PCIe cards) and ports whose base is not known fill the bases still
// free, in the kernel's order.
ParportMap discover_parports(const platform::Sys& sys);

// The ports the parallel-port driver lists in /proc/sys/dev/parport with
// the base each stands at. Anyone may read these, unlike the addresses of
// /proc/ioports, which the kernel shows only to CAP_SYS_ADMIN.
struct KernelPort {
    std::string name;
    std::uint16_t base;
};
std::vector<KernelPort> kernel_ports(const platform::Sys& sys);

// The devices named by the operator, for 0x378, 0x278 and 0x3BC in that order.
ParportMap named_parports(const std::vector<std::string>& devices);

}  // namespace vx::adapters::parport
