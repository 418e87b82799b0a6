// The CH341A's UIO stream, as WCH's CH341DLL.H gives its codes: a packet
// of at most 32 bytes, the stream command 0xAB first, then commands of one
// byte each (a code in bits 7-6, a value in bits 5-0), ended by 0x20.
// Several packets go in one bulk transfer, each but the last a whole 32
// bytes (a short packet ends a transfer), so every packet is filled out
// with end codes after its own end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::adapters::ch341a {

namespace uio {
inline constexpr std::uint8_t stream = 0xAB;
inline constexpr std::uint8_t in = 0x00;   // read D7-D0: one byte for the host
inline constexpr std::uint8_t dir = 0x40;  // | the directions of D5-D0, 1: output
inline constexpr std::uint8_t out = 0x80;  // | the levels of D5-D0
inline constexpr std::uint8_t us = 0xC0;   // | a wait of 1 to 63 us
inline constexpr std::uint8_t end = 0x20;
inline constexpr std::size_t packet = 32;
inline constexpr std::size_t commands_per_packet = packet - 2;
inline constexpr unsigned longest_wait_us = 63;
// The D lines the stream can drive: D0 to D5.
inline constexpr std::uint8_t outputs = 0x3F;
}  // namespace uio

// Commands gathered into whole packets.
class UioPackets {
public:
    void out(std::uint8_t levels) { add(static_cast<std::uint8_t>(uio::out | (levels & uio::outputs))); }
    void directions(std::uint8_t outputs) { add(static_cast<std::uint8_t>(uio::dir | (outputs & uio::outputs))); }
    void read() {
        add(uio::in);
        ++reads_;
    }
    // A wait of this many of the board's microseconds, in waits of 63 at
    // most.
    void wait(std::uint64_t us);

    bool empty() const { return bytes_.empty(); }
    std::size_t packets() const { return bytes_.size() / uio::packet; }
    // The reads among the commands gathered.
    std::size_t reads() const { return reads_; }
    // The packets gathered, each whole.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    void clear();

private:
    void add(std::uint8_t command);

    std::vector<std::uint8_t> bytes_;
    std::size_t in_packet_ = uio::commands_per_packet;  // commands in the last packet
    std::size_t reads_ = 0;
};

}  // namespace vx::adapters::ch341a
