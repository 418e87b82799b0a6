// The parallel ports through x86 port I/O, for machines without ppdev. Needs
// root or CAP_SYS_RAWIO, and no kernel driver on the port.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/sys/sys.h"
#include "platform/ports.h"

namespace vx::adapters::direct {

class DirectBackend final : public platform::PortBackend {
public:
    // Asks for the three registers of each base that no kernel driver
    // holds. A base it does not get reads 0xFF and says why in diagnostics().
    explicit DirectBackend(platform::Sys& sys);
    ~DirectBackend() override;
    DirectBackend(const DirectBackend&) = delete;
    DirectBackend& operator=(const DirectBackend&) = delete;

    std::uint8_t in(std::uint16_t port) override;
    void out(std::uint16_t port, std::uint8_t value) override;
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    std::string device_at(std::uint16_t) const override { return "x86 port I/O"; }
    bool opened() const override;

    // Gives the ports back now; the destructor then has nothing left.
    void release();

private:
    struct Base {
        std::uint16_t base = 0;
        bool granted = false;
    };
    Base* granted(std::uint16_t address);

    platform::Sys& sys_;
    std::array<Base, 3> bases_;
    std::vector<std::string> diagnostics_;
};

}  // namespace vx::adapters::direct
