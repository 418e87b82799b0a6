// The model of the FTDI chips against the facts it is built on: FTDI's
// divisor encoding and the values libftdi sends for the standard rates, the
// descriptors, the packets of the IN endpoint, the latency timer, the
// sample before each byte of synchronous bit-bang, and a clock that holds
// when its buffer runs dry and stops when its samples are not read.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/ftdi/ftdi_chip.h"

namespace vx::sim::ftdi {
namespace {

struct PinLog {
    std::vector<std::uint8_t> levels;
    std::vector<std::uint64_t> t_us;
};

// A chip with nothing on its pins but a log of what they did, no bus cost
// unless asked, in synchronous bit-bang on every pin at 8000 Bd.
struct Bench {
    explicit Bench(Part part = Part::ft232r, unsigned transfer_us = 0, std::uint8_t latch = 0xFF, int ratio = 16)
        : chip({part, "A10K3", transfer_us, 1, 1.0, latch, ratio}) {
        chip.on_pins = [this](std::uint8_t l, std::uint64_t t) {
            pins.levels.push_back(l);
            pins.t_us.push_back(t);
        };
        control(0x40, 0x09, 1, 1);  // latency timer 1 ms
        std::uint16_t value, index;
        encode_divisor(part, 8000, value, index);
        control(0x40, 0x03, value, index);
        control(0x40, 0x0B, 0x04FF, 1);  // synchronous bit-bang, every pin an output
        pins = {};
    }
    Chip::Transfer control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                           std::uint16_t length = 0) {
        Chip::Transfer x = chip.control({type, request, value, index, length}, {}, t);
        t = x.done_us;
        return x;
    }
    Chip::Transfer out(const std::vector<std::uint8_t>& bytes) {
        Chip::Transfer x = chip.bulk_out(bytes.data(), bytes.size(), t);
        t = x.done_us;
        return x;
    }
    Chip::Transfer in(std::size_t length = 4096) {
        Chip::Transfer x = chip.bulk_in(length, t);
        t = x.done_us;
        return x;
    }
    // The data of an IN transfer without the two status bytes of each packet.
    std::vector<std::uint8_t> data_of(const Chip::Transfer& x) const {
        std::vector<std::uint8_t> d;
        const std::size_t p = static_cast<std::size_t>(chip.part().packet);
        for (std::size_t at = 0; at < x.data.size(); at += p)
            for (std::size_t k = at + 2; k < std::min(x.data.size(), at + p); ++k) d.push_back(x.data[k]);
        return d;
    }
    Chip chip;
    std::uint64_t t = 0;
    PinLog pins;
};

TEST(FtdiChipModel, DivisorsAsFtdiEncodesThem) {
    // libftdi sends these for the standard rates on an FT232R (its table of
    // AM values agrees where a rate needs no eighths that the AM lacks).
    struct Case {
        Part part;
        double baud;
        std::uint16_t value, index;
        double runs;
    } cases[] = {
        {Part::ft232r, 9600, 0x4138, 0x0000, 9600},       // 312.5
        {Part::ft232r, 19200, 0x809C, 0x0000, 19200},     // 156.25
        {Part::ft232r, 38400, 0xC04E, 0x0000, 38400},     // 78.125
        {Part::ft232r, 8000, 375, 0x0000, 8000},          // the cable's stream rate
        {Part::ft232r, 3e6 / 100.375, 100, 0x0001, 3e6 / 100.375},  // .375 needs bit 16
        {Part::ft232h, 8000, 1500, 0x0201, 8000},         // the 12 MHz base: bit 17, channel A
        {Part::ft232h, 600, 5000, 0x0001, 600},           // slow enough for the 3 MHz base
    };
    for (const Case& c : cases) {
        std::uint16_t value = 0, index = 0;
        const double runs = encode_divisor(c.part, c.baud, value, index);
        EXPECT_EQ(value, c.value) << c.baud;
        EXPECT_EQ(index, c.index) << c.baud;
        EXPECT_NEAR(runs, c.runs, 1e-6) << c.baud;
        // And the chip decodes what it was sent to the same rate: its tick
        // is the baud period over the bit-bang ratio it was given.
        for (int ratio : {16, 5}) {
            Bench b(c.part, 0, 0xFF, ratio);
            b.control(0x40, 0x03, value, index);
            EXPECT_NEAR(b.chip.baud(), c.runs, 1e-6) << c.baud;
            EXPECT_NEAR(b.chip.tick_us(), 1e6 / (ratio * c.runs), 1e-9) << c.baud << " at " << ratio << " x";
        }
    }
}

TEST(FtdiChipModel, Descriptors) {
    struct Case {
        Part part;
        std::uint16_t pid, bcd;
        int packet, ep0;
    } cases[] = {
        {Part::ft232r, 0x6001, 0x0600, 64, 8},
        {Part::ft232h, 0x6014, 0x0900, 512, 64},
        {Part::ft232bm, 0x6001, 0x0400, 64, 8},
        {Part::ft230x, 0x6015, 0x1000, 64, 8},
    };
    for (const Case& c : cases) {
        Chip chip({c.part, "FT4XQ", 0, 1, 1.0, 0});
        const std::vector<std::uint8_t> d = chip.descriptor(1, 0);
        ASSERT_EQ(d.size(), 18u);
        EXPECT_EQ(d[7], c.ep0);
        EXPECT_EQ(d[8] | d[9] << 8, 0x0403);
        EXPECT_EQ(d[10] | d[11] << 8, c.pid);
        EXPECT_EQ(d[12] | d[13] << 8, c.bcd);
        EXPECT_EQ(d[16], 3);  // the serial's string
        const std::vector<std::uint8_t> cfg = chip.descriptor(2, 0);
        ASSERT_EQ(cfg.size(), 32u);
        EXPECT_EQ(cfg[2], 32);
        // Endpoint 0x81 IN and 0x02 OUT, bulk, with the part's packet.
        EXPECT_EQ(cfg[20], 0x81);
        EXPECT_EQ(cfg[22] | cfg[23] << 8, c.packet);
        EXPECT_EQ(cfg[27], 0x02);
        EXPECT_EQ(cfg[29] | cfg[30] << 8, c.packet);
        const std::vector<std::uint8_t> serial = chip.descriptor(3, 3);
        ASSERT_EQ(serial.size(), 12u);
        EXPECT_EQ(serial[2], 'F');
        EXPECT_EQ(serial[10], 'Q');
        EXPECT_EQ(!chip.descriptor(6, 0).empty(), c.part == Part::ft232h);
    }
}

TEST(FtdiChipModel, EachAnswerIsThePinsBeforeItsByte) {
    // FTDI's own example: the pins at 0xFF, 0x55 and 0xAA sent, 0xFF and
    // 0x55 read; a third byte repeating the last brings 0xAA back.
    Bench b;
    b.out({0x55, 0xAA, 0xAA});
    b.t += 1000;
    const std::vector<std::uint8_t> data = b.data_of(b.in());
    EXPECT_EQ(data, (std::vector<std::uint8_t>{0xFF, 0x55, 0xAA}));
    EXPECT_EQ(b.pins.levels, (std::vector<std::uint8_t>{0x55, 0xAA, 0xAA}));
}

TEST(FtdiChipModel, TheRatioSetsTheTickAtThePins) {
    // 8000 Bd: 16 x gives 7.8125 us between bytes, 5 x 25 us.
    for (int ratio : {16, 5}) {
        Bench b(Part::ft232h, 0, 0xFF, ratio);
        b.out(std::vector<std::uint8_t>(20, 0x01));
        b.chip.run_to(b.t + 10'000);
        ASSERT_EQ(b.pins.t_us.size(), 20u);
        EXPECT_NEAR(double(b.pins.t_us[19] - b.pins.t_us[0]), 19 * 1e6 / (ratio * 8000.0), 1.0) << ratio;
    }
}

TEST(FtdiChipModel, OneByteATickAndNoneBeforeItArrives) {
    Bench b(Part::ft232r, 1000);
    const std::uint64_t sent = b.t;
    b.out(std::vector<std::uint8_t>(40, 0x01));
    b.chip.run_to(b.t + 10'000);
    ASSERT_EQ(b.pins.t_us.size(), 40u);
    // The transfer's cost is at least 1 ms: nothing goes out before it ends.
    EXPECT_GE(b.pins.t_us[0], sent + 1000);
    for (std::size_t k = 1; k < b.pins.t_us.size(); ++k) {
        const std::uint64_t gap = b.pins.t_us[k] - b.pins.t_us[k - 1];
        EXPECT_TRUE(gap == 7 || gap == 8) << k << ": " << gap;  // 7.8125 us, on whole microseconds
    }
    EXPECT_NEAR(double(b.pins.t_us[39] - b.pins.t_us[0]), 39 * 7.8125, 1.0);
}

TEST(FtdiChipModel, PacketsCarryTwoStatusBytesAndAtMostAPacketOfData) {
    for (Part part : {Part::ft232r, Part::ft232h}) {
        Bench b(part);
        const std::size_t packet = static_cast<std::size_t>(b.chip.part().packet);
        const std::size_t n = packet + 10;  // one full packet and a short one
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t k = 0; k < n; ++k) bytes[k] = static_cast<std::uint8_t>(k);
        b.out(bytes);
        b.t += 20'000;  // every byte clocked, the latency timer long run out
        const Chip::Transfer x = b.in();
        // Two packets: a full one, and the short one that ends the transfer.
        ASSERT_EQ(x.data.size(), n + 2 * 2) << int(part);
        for (std::size_t at : {std::size_t{0}, packet}) {
            EXPECT_EQ(x.data[at] & 0x0F, 0x01);  // the modem status's low nibble
            EXPECT_EQ(x.data[at + 1], 0x60);     // transmitter empty
        }
        std::vector<std::uint8_t> expected{0xFF};
        for (std::size_t k = 0; k + 1 < n; ++k) expected.push_back(static_cast<std::uint8_t>(k));
        EXPECT_EQ(b.data_of(x), expected);
    }
}

TEST(FtdiChipModel, LatencyTimerSendsShortPackets) {
    for (std::uint16_t latency : {1, 16}) {
        Bench b;
        b.control(0x40, 0x09, latency, 1);
        b.out({0x01, 0x02, 0x03});
        // The timer runs from the packet the latency request was answered
        // with; a read straight away waits for it.
        const std::uint64_t asked = b.t;
        b.in();  // may come at once: the timer ran out before
        const std::uint64_t again = b.t;
        const Chip::Transfer x = b.in();
        EXPECT_EQ(x.data.size(), 2u) << "a packet of status bytes alone";
        EXPECT_EQ(x.data[0] & 0xF0, 0x30);  // CTS and DSR
        EXPECT_GE(b.t - again, std::uint64_t{latency} * 1000);
        EXPECT_LE(b.t - again, std::uint64_t{latency} * 1000 + 1);
        (void)asked;
    }
    // A full packet does not wait for the timer.
    Bench b;
    b.control(0x40, 0x09, 16, 1);
    b.in();
    b.out(std::vector<std::uint8_t>(62, 0x00));
    const std::uint64_t from = b.t;
    const Chip::Transfer x = b.in(64);
    EXPECT_EQ(x.data.size(), 64u);
    EXPECT_LT(b.t - from, 1000u);
}

TEST(FtdiChipModel, ARunDryHoldsThePinsAndAFullBufferStopsTheClock) {
    Bench b;
    b.out({0x01, 0x00});
    b.t += 5000;
    const std::uint64_t third_sent = b.t;
    b.out({0x01});
    b.chip.run_to(b.t + 1000);
    ASSERT_EQ(b.pins.t_us.size(), 3u);
    // The third byte goes out when it arrives, not a tick after the second:
    // a wait the host made longer stays longer.
    EXPECT_GE(b.pins.t_us[2], third_sent);
    EXPECT_GT(b.pins.t_us[2] - b.pins.t_us[1], 4900u);

    // Samples nobody reads: 256 of them fill an FT232R, its clock stops with
    // 128 more bytes held, and the next write times out.
    Bench full;
    const Chip::Transfer x = full.out(std::vector<std::uint8_t>(256 + 128 + 10, 0x01));
    EXPECT_EQ(x.status, -2);
    EXPECT_EQ(x.accepted, 256u + 128u);
    EXPECT_EQ(full.chip.bytes_clocked, 256u);
    EXPECT_EQ(full.chip.stalls, 1u);
    // Reading frees room: the clock goes on from the read, never from
    // before it.
    full.t += 50'000;
    const std::uint64_t read_at = full.t;
    full.in();
    full.chip.run_to(full.t + 10'000);
    EXPECT_GT(full.chip.bytes_clocked, 256u);
    EXPECT_GE(full.pins.t_us[256], read_at);
}

TEST(FtdiChipModel, TheRequestsOfLibftdiAndOfTheSerialDriver) {
    Bench b(Part::ft232h);
    // The latency timer read back, the pins read, the modem status, the
    // configuration EEPROM word by word (ftdi_sio reads the CBUS words).
    b.control(0x40, 0x09, 7, 1);
    EXPECT_EQ(b.control(0xC0, 0x0A, 0, 1, 1).data, (std::vector<std::uint8_t>{7}));
    EXPECT_EQ(b.control(0xC0, 0x05, 0, 1, 2).data.size(), 2u);
    b.chip.eeprom_word(0x0D) = 0x1234;
    EXPECT_EQ(b.control(0xC0, 0x90, 0, 0x0D, 2).data, (std::vector<std::uint8_t>{0x34, 0x12}));
    EXPECT_EQ(b.control(0xC0, 0x90, 0, 500, 2).status, -1);
    // Purging the buffers drops what they held.
    b.out(std::vector<std::uint8_t>(100, 0x00));
    b.control(0x40, 0x00, 1, 1);
    b.control(0x40, 0x00, 2, 1);
    EXPECT_EQ(b.chip.rx_pending() + b.chip.tx_pending(), 0u);
    // An unknown vendor request stalls.
    EXPECT_EQ(b.control(0x40, 0x77, 0, 1).status, -1);
    // Leaving bit-bang mode lets the UART have the pins again.
    b.control(0x40, 0x0B, 0x0000, 1);
    EXPECT_FALSE(b.chip.syncbb());
    EXPECT_EQ(b.chip.direction(), 0);
}

TEST(FtdiChipModel, PartsWithoutSynchronousBitBangLeaveThePinsAlone) {
    for (Part part : {Part::ft232bm, Part::ft230x}) {
        Bench b(part);
        EXPECT_FALSE(b.chip.syncbb());
        b.out({0x55});
        b.t += 2000;
        EXPECT_TRUE(b.data_of(b.in()).empty());
        EXPECT_TRUE(b.pins.levels.empty());
        EXPECT_FALSE(b.chip.misuse.empty());
    }
}

TEST(FtdiChipModel, AnUnpluggedChipFailsEveryTransfer) {
    Bench b;
    b.out({0x01});
    b.chip.unplug(b.t + 10);
    EXPECT_EQ(b.pins.levels.back(), 0);
    EXPECT_EQ(b.out({0x00}).status, -3);
    EXPECT_EQ(b.in().status, -3);
    EXPECT_EQ(b.control(0xC0, 0x0C, 0, 1, 1).status, -3);
}

}  // namespace
}  // namespace vx::sim::ftdi
