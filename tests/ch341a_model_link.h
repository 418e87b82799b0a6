// libusb's part of the CH341A board on the suite's model of it: listing,
// opening by bus and device, and the bulk transfers on 0x02 and 0x82, each
// costing the host's clock what the model charges. A board can be pulled
// before any call.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "adapters/ch341a/ch341a_link.h"
#include "platform/clock.h"
#include "sim/ch341a/ch341a_board.h"

namespace vx::test {

class Ch341aModelLink final : public adapters::ch341a::Link {
public:
    struct Plugged {
        int bus, address;
        sim::ch341a::Board* board;
    };
    Ch341aModelLink(platform::Clock& host, std::vector<Plugged> boards) : host_(host), boards_(std::move(boards)) {}

    // Called before every transfer (to pull the board).
    std::function<void()> before_call;
    unsigned long writes = 0, reads = 0;

    adapters::ch341a::DeviceResult list(std::vector<adapters::ch341a::Board>& boards) override;
    adapters::ch341a::DeviceResult open(int bus, int address) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* bytes, int max, unsigned timeout_ms) override;
    std::string error_text() override { return error_; }
    void close() override { open_ = nullptr; }

    sim::ch341a::Board* open_board() const { return open_; }

private:
    int fail(int status);

    platform::Clock& host_;
    std::vector<Plugged> boards_;
    sim::ch341a::Board* open_ = nullptr;
    std::string error_;
};

}  // namespace vx::test
