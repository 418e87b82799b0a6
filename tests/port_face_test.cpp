// The parallel-port face that adapters which are not PC ports stand behind.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/lines/port_face.h"
#include "vxprog/idwriter.h"

namespace vx::platform {
namespace {

// A driver that records what reaches it and reads its inputs from the test.
class Recorder final : public LineDriver {
public:
    void drive(std::uint8_t data) override { driven.push_back(data); }
    std::uint8_t low_inputs() override { return low; }
    void wait_ms(Clock& clock, unsigned ms) override {
        waits.push_back(ms);
        clock.delay_ms(ms);
    }
    std::vector<std::string> diagnostics() const override { return {"recorder note"}; }
    std::string device() const override { return "/dev/recorder0"; }

    std::vector<std::uint8_t> driven;
    std::vector<unsigned> waits;
    std::uint8_t low = 0;
};

struct Face {
    Face() {
        std::vector<PortFace::Slot> slots;
        auto r = std::make_unique<Recorder>();
        recorder = r.get();
        slots.push_back({0x378, std::move(r)});
        slots.push_back({0x278, nullptr});
        face = std::make_unique<PortFace>(std::move(slots));
    }
    Recorder* recorder;
    std::unique_ptr<PortFace> face;
};

TEST(PortFace, RegistersOfAPortWithADriver) {
    Face f;
    EXPECT_EQ(f.face->in(0x378), 0x00) << "every line starts low";
    f.face->out(0x378, 0x55);
    EXPECT_EQ(f.face->in(0x378), 0x55);
    EXPECT_EQ(f.recorder->driven, (std::vector<std::uint8_t>{0x55}));
    // Status: inputs that read low clear their bits; the rest read 1.
    EXPECT_EQ(f.face->in(0x379), 0xFF);
    f.recorder->low = idwriter::data_out;
    EXPECT_EQ(f.face->in(0x379), 0xDF);
    f.recorder->low = idwriter::data_out | idwriter::loop_in;
    EXPECT_EQ(f.face->in(0x379), 0xCF);
    f.face->out(0x379, 0x00);  // read-only: nothing changes, nothing is driven
    EXPECT_EQ(f.recorder->driven.size(), 1u);
    // Control keeps its low six bits.
    f.face->out(0x37A, 0xFF);
    EXPECT_EQ(f.face->in(0x37A), 0xFF);
    f.face->out(0x37A, 0x05);
    EXPECT_EQ(f.face->in(0x37A), 0xC5);
}

TEST(PortFace, APortWithNothingBehindItAndEmptyAddresses) {
    Face f;
    f.face->out(0x278, 0x12);
    EXPECT_EQ(f.face->in(0x278), 0x12) << "a printer port still latches its data";
    EXPECT_EQ(f.face->in(0x279), 0xFF);
    for (const std::uint16_t empty : {0x3BC, 0x37B, 0x377, 0x27B}) {
        f.face->out(empty, 0x00);
        EXPECT_EQ(f.face->in(empty), 0xFF) << std::hex << empty;
    }
    EXPECT_TRUE(f.recorder->driven.empty());
}

TEST(PortFace, SixteenBitAccessesAreTwoByteAccessesAndWaitsGoToTheDriver) {
    Face f;
    VirtualClock clock;
    PortSpace ports(*f.face, clock);
    ports.out16(0x378, 0x0055);  // the probe's zeroing: 0x378, then its status register
    EXPECT_EQ(f.recorder->driven, (std::vector<std::uint8_t>{0x55}));
    EXPECT_EQ(ports.in16(0x378), 0xFF55);
    ports.wait_ms(3);
    EXPECT_EQ(f.recorder->waits, (std::vector<unsigned>{3}));
    EXPECT_GE(clock.now_us(), 3000u);
    EXPECT_EQ(f.face->diagnostics(), (std::vector<std::string>{"recorder note"}));
    // The device that a trace names at each base: the driver's, or none.
    EXPECT_EQ(f.face->device_at(0x378), "/dev/recorder0");
    EXPECT_EQ(f.face->device_at(0x278), "");
    EXPECT_EQ(f.face->device_at(0x3BC), "");
}

}  // namespace
}  // namespace vx::platform
