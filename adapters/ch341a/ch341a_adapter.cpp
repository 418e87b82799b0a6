// VXPROG_ADAPTER=ch341a: the CH341A programmer board, its D lines driven by
// the chip's UIO stream over libusb. The row is in the table only when the
// program is built with libusb-1.0.
#include "adapters/ch341a/ch341a_open.h"
#include "platform/lines/pins_setting.h"

#ifdef VXPROG_HAVE_LIBUSB
namespace vx::adapters::ch341a {
namespace {

std::unique_ptr<platform::PortBackend> open(const Ch341aConfig& config, platform::AdapterContext& context,
                                            std::string& error) {
    return open_ch341a(config, make_libusb_link(), context.clock, error);
}

std::vector<std::string> survey(const Ch341aConfig&, platform::AdapterContext&) {
    std::unique_ptr<Link> link = make_libusb_link();
    return survey_ch341a(*link);
}

const platform::Adapter<Ch341aConfig> adapter{
    .name = "ch341a",
    .description = "a clip on the chip through the CH341A programmer board (USB 1a86:5512, its UIO stream)",
    .order = 60,
    .settings =
        {
            platform::pins_setting<Ch341aConfig>("CS=0,SK=3,DI=5,DO=7, a clip on D0, D3, D5 and D7"),
            platform::clip_wait_setting<Ch341aConfig>(),
            {.name = "VXPROG_CH341A",
             .meaning = "the board, d:BUS/DEV as lsusb shows them",
             .default_text = "the one board in its programmer mode",
             .parse = parse_device,
             .only_for_its_adapters = true,
             .key = "device"},
        },
    .defaults = [] { return Ch341aConfig{.pins = default_ch341a_pins(), .bus = 0, .address = 0, .clip_wait_us = {}}; },
    .open = open,
    .survey = survey,
};
const platform::AdapterRegistration registration{adapter};

}  // namespace
}  // namespace vx::adapters::ch341a
#endif
