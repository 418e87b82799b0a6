// What each backend says stands behind a base, for the trace's header.
#include <gtest/gtest.h>

#include "adapters/parport/ppdev_backend.h"
#include "platform/lines/port_face.h"
#include "tests/hw_fake_sys.h"

namespace vx::test {
namespace {

TEST(DeviceAt, AParallelPortIsItsDeviceFile) {
    platform::FakeSys sys("/nonexistent");
    platform::FacePort first(nullptr), second(nullptr);
    sys.add_device("/dev/parport0", &first);
    sys.add_device("/dev/parport3", &second);
    adapters::parport::ParportMap map;
    map.devices[0] = "/dev/parport0";
    map.devices[1] = "/dev/parport3";
    adapters::parport::PpdevBackend backend(sys, map);
    EXPECT_EQ(backend.device_at(0x378), "/dev/parport0");
    EXPECT_EQ(backend.device_at(0x278), "/dev/parport3");
    EXPECT_EQ(backend.device_at(0x3BC), "") << "no device stands there";
    EXPECT_EQ(backend.device_at(0x379), "") << "a register, not a base";
    backend.release();
}

}  // namespace
}  // namespace vx::test
