// When a delay brings the screen to the display.
#include <gtest/gtest.h>

#include "vxprog/conio.h"
#include "platform/machine.h"
#include "tests/null_backend.h"

namespace vx::platform {
namespace {

class CountingFront final : public FrontEnd {
public:
    void present(const CellScreen&) override {
        ++presents;
        resized = false;
    }
    bool stale() override { return resized; }
    Key wait_key(const CellScreen&) override { return Key{0, 0, true}; }
    void close(const CellScreen&) override {}
    int presents = 0;
    bool resized = false;
};

TEST(Delay, PresentsWhenTheScreenChangedOrTheDisplayIsStale) {
    CountingFront front;
    NullBackend ports;
    VirtualClock clock;
    Machine machine(front, ports, clock);
    MachineScope scope(machine);
    delay(1);
    EXPECT_EQ(front.presents, 1);  // a new screen
    delay(1);
    EXPECT_EQ(front.presents, 1);  // nothing changed
    cputs("Read Start");
    delay(1);
    EXPECT_EQ(front.presents, 2);
    front.resized = true;  // a resize during a long exchange
    delay(1);
    EXPECT_EQ(front.presents, 3);
    delay(1);
    EXPECT_EQ(front.presents, 3);
    EXPECT_EQ(clock.now_us(), 5000u);
}

}  // namespace
}  // namespace vx::platform
