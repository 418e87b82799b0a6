// The parallel-port face of an adapter that is one device of its own (a USB
// bit-bang cable, a GPIO chip): its line driver at one base, 0x378 unless
// another is given, and nothing at the others. A device that could not be had
// stands there as lines that answer nothing, and says why in the diagnostics.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/lines/line_driver.h"
#include "platform/ports.h"
#include "vxprog/idwriter.h"

namespace vx::platform {

// A port with no ID writer behind it: writes go nowhere, every input reads
// 1, as on a cable that is not plugged in.
class AbsentLines final : public LineDriver {
public:
    explicit AbsentLines(std::vector<std::string> lines, bool clip = false)
        : diagnostics_(std::move(lines)), clip_(clip) {}
    void drive(std::uint8_t) override {}
    std::uint8_t low_inputs() override { return 0; }
    std::vector<std::string> diagnostics() const override { return diagnostics_; }
    bool clip() const override { return clip_; }
    bool present() const override { return false; }

private:
    std::vector<std::string> diagnostics_;
    bool clip_;
};

std::unique_ptr<PortBackend> cable_face(std::unique_ptr<LineDriver> driver, std::uint16_t base = idwriter::bases[0]);
// The face of a device that could not be had, with the line that says why;
// clip: the wiring was a clip on the chip.
std::unique_ptr<PortBackend> absent_face(std::string line, bool clip = false);

// Where the opening of a device stopped: at a refusal of the settings,
// which the program reports and ends on, or at a device that could not be
// had, which then stands as lines that answer nothing.
struct OpenStop {
    bool refused;
    std::string line;
};
inline OpenStop refusal(std::string line) { return {true, std::move(line)}; }
inline OpenStop unavailable(std::string line) { return {false, std::move(line)}; }
// What an adapter's open returns for it: nullptr with error set to the
// refusal, or the face of the device that could not be had (clip: for a
// clip wiring).
std::unique_ptr<PortBackend> stopped(OpenStop stop, std::string& error, bool clip = false);

}  // namespace vx::platform
