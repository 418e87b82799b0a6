// libftdi's part of the cable, on the model of the FTDI chips instead of
// libusb: what its calls send and take (the open's reset and baud rate, the
// bit-bang rate multiplied by 4, the divisor, bulk writes in chunks of 4096
// bytes, bulk reads of 4096 with the two status bytes of every packet taken
// off), each transfer costing the host's clock what the model charges. The
// host's scheduling can be made to wake late: before a call, now and then,
// by up to a given time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/ftdi/ftdi_link.h"
#include "platform/clock.h"
#include "sim/ftdi/ftdi_chip.h"

namespace vx::test {

class ModelLink final : public adapters::ftdi::Link {
public:
    struct Cable {
        int bus, address;
        sim::ftdi::Chip* chip;
    };
    ModelLink(platform::VirtualClock& host, std::vector<Cable> cables) : host_(host), cables_(std::move(cables)) {}

    // The host's scheduler wakes up to this late before a call, on about
    // one call in delay_one_in; 0 for never.
    std::uint64_t host_delay_max_us = 0;
    unsigned delay_one_in = 8;
    std::uint32_t delay_seed = 7;
    std::uint64_t host_delayed_us = 0;
    // Called before every call that reaches the chip (to pull the cable),
    // and before every bulk write with its size.
    std::function<void()> before_call;
    std::function<void(int count)> before_write;

    unsigned long writes = 0, reads = 0, controls = 0;
    std::vector<int> bad_chunks;  // read sizes asked for that libftdi cannot take
    std::uint64_t bytes_written = 0;

    adapters::ftdi::Result list(std::vector<adapters::ftdi::Device>& devices) override;
    adapters::ftdi::Result open(const std::string& description, int channel) override;
    adapters::ftdi::Device opened() override;
    int set_latency_timer(unsigned char ms) override;
    int set_bitmode(std::uint8_t outputs, std::uint8_t mode) override;
    int set_baudrate(int rate) override;
    int write(const std::uint8_t* bytes, int count) override;
    int read(std::uint8_t* bytes, int count) override;
    // As ftdi_read_data_set_chunksize, which drops what its buffer held.
    int set_read_chunk(int bytes) override {
        // libftdi's buffer would be freed by a realloc to 0 and freed again.
        if (bytes < 64) {
            error_ = "a read chunk of " + std::to_string(bytes) + " bytes";
            bad_chunks.push_back(bytes);
            return -1;
        }
        read_chunk_ = static_cast<std::size_t>(bytes);
        leftover_.clear();
        return 0;
    }
    int read_packet(std::uint8_t* bytes, int max) override;
    int read_pins(std::uint8_t& pins) override;
    std::string error_text() override { return error_; }
    void close() override;

    sim::ftdi::Chip* open_chip() const { return open_; }

private:
    static adapters::ftdi::Device device_of(const Cable& c);
    void maybe_delay();
    int control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                std::vector<std::uint8_t>* in = nullptr, std::uint16_t length = 0);
    int fail(int status, const char* what);

    platform::VirtualClock& host_;
    std::vector<Cable> cables_;
    sim::ftdi::Chip* open_ = nullptr;
    adapters::ftdi::Device opened_;
    bool bitbang_ = false;
    std::vector<std::uint8_t> leftover_;
    std::size_t read_chunk_ = 4096;
    std::string error_;
};

// libftdi's chip type from a device descriptor's release number.
adapters::ftdi::Chip chip_type(std::uint16_t bcd_device, bool has_serial);

}  // namespace vx::test
