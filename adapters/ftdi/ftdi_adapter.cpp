// VXPROG_ADAPTER=ftdi: the ID writer on an FTDI USB chip in synchronous
// bit-bang mode. The row is in the table only when the program is built
// with libftdi1.
#include "adapters/ftdi/ftdi_open.h"
#include "platform/lines/pins_setting.h"

#ifdef VXPROG_HAVE_LIBFTDI
namespace vx::adapters::ftdi {
namespace {

std::unique_ptr<platform::PortBackend> open(const FtdiConfig& config, platform::AdapterContext& context,
                                            std::string& error) {
    return open_ftdi(config, make_libftdi_link(), context.clock, error);
}

std::vector<std::string> survey(const FtdiConfig&, platform::AdapterContext&) {
    std::unique_ptr<Link> link = make_libftdi_link();
    if (!link) return {};
    return survey_ftdi(*link);
}

const platform::Adapter<FtdiConfig> adapter{
    .name = "ftdi",
    .description = "the ID writer on an FTDI USB cable in synchronous bit-bang mode (FT232R, FT232H, FT2232H, FT4232H)",
    .order = 40,
    .settings =
        {
            platform::pins_setting<FtdiConfig>(default_ftdi_pins_text),
            {.name = "VXPROG_FTDI",
             .meaning = "the device, d:BUS/DEV, i:VID:PID[:INDEX] or s:VID:PID:SERIAL",
             .default_text = "the one FTDI device with synchronous bit-bang on eight pins",
             .parse = parse_device,
             .only_for_its_adapters = true,
             .key = "device"},
            {.name = "VXPROG_FTDI_CHANNEL",
             .meaning = "the channel of a multi-channel chip, A to D",
             .default_text = "A",
             .parse = parse_channel,
             .only_for_its_adapters = true},
            {.name = "VXPROG_FTDI_TIMING",
             .meaning = "who times the waits, cable (the chip's bit-bang clock, as one stream) or host (one transfer a "
                        "change, waits on the host's clock: for a cable whose bit-bang clock is suspect)",
             .default_text = "cable",
             .parse = parse_timing,
             .only_for_its_adapters = true},
            {.name = "VXPROG_FTDI_SERIAL",
             .meaning = "the device by its USB serial alone, as ports lists it (in place of VXPROG_FTDI)",
             .default_text = "none",
             .parse = parse_serial,
             .only_for_its_adapters = true},
            platform::clip_wait_setting<FtdiConfig>(),
        },
    .defaults =
        [] {
            return FtdiConfig{.pins = default_ftdi_pins(),
                              .device = {},
                              .serial = {},
                              .channel = 0,
                              .host_timing = false,
                              .clip_wait_us = {}};
        },
    .open = open,
    .survey = survey,
};
const platform::AdapterRegistration registration{adapter};

}  // namespace

const platform::Adapter<FtdiConfig>& ftdi_adapter() { return adapter; }

}  // namespace vx::adapters::ftdi
#endif
