// The parallel ports through the Linux ppdev driver: each device claimed for
// the whole run, its three registers reached by ioctl.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "adapters/parport/parport_map.h"
#include "platform/sys/sys.h"
#include "platform/ports.h"

namespace vx::adapters::parport {

class PpdevBackend final : public platform::PortBackend {
public:
    // Opens and claims every device of the map. A device that cannot be had
    // leaves its base empty (it reads 0xFF, as an empty ISA address does)
    // and says why in diagnostics().
    PpdevBackend(platform::Sys& sys, const ParportMap& map);
    // Releases and closes what is still open; what fails then goes straight
    // to standard error, as the diagnostics have been printed by then.
    ~PpdevBackend() override;
    PpdevBackend(const PpdevBackend&) = delete;
    PpdevBackend& operator=(const PpdevBackend&) = delete;

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device_at(std::uint16_t base) const override;
    bool opened() const override;

    // Releases and closes every device now; the destructor then has nothing left.
    void release();

private:
    struct Port {
        std::uint16_t base = 0;
        std::string device;
        platform::SysFd fd;
        bool claimed = false;
        bool failed = false;  // an ioctl failed during the run: taken as unplugged
    };
    void open_port(Port& p);
    Port* usable(std::uint16_t address, int& reg);
    bool run(Port& p, unsigned long request, void* arg, const char* name);

    platform::Sys& sys_;
    std::array<Port, 3> ports_;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::adapters::parport
