// VXPROG_ADAPTER=ftdi: the ID writer on an FTDI USB chip in synchronous
// bit-bang mode. The row is in the table only when the program is built
// with libftdi1.
#include "adapters/ftdi/ftdi_open.h"
#include "platform/lines/pins_setting.h"

#ifdef VXPROG_HAVE_LIBFTDI
namespace vx::platform::ftdi {
namespace {

std::optional<std::string> parse_device_setting(const std::string& value, AdapterConfig& config) {
    return parse_device(value, static_cast<FtdiConfig&>(config));
}

std::optional<std::string> parse_channel_setting(const std::string& value, AdapterConfig& config) {
    return parse_channel(value, static_cast<FtdiConfig&>(config));
}

std::unique_ptr<AdapterConfig> make_config() {
    auto config = std::make_unique<FtdiConfig>();
    config->pins = default_ftdi_pins();
    return config;
}

std::unique_ptr<PortBackend> open(const AdapterConfig& config, AdapterContext& context, std::string& error) {
    return open_ftdi(static_cast<const FtdiConfig&>(config), make_libftdi_link(), context.clock, error);
}

const AdapterRow row{
    "ftdi",
    "the ID writer on an FTDI USB cable in synchronous bit-bang mode (FT232R, FT232H, FT2232H, FT4232H)",
    40,
    {
        pins_setting<FtdiConfig>(default_ftdi_pins_text),
        {"VXPROG_FTDI", "ftdi only: the device, d:BUS/DEV, i:VID:PID[:INDEX] or s:VID:PID:SERIAL",
         "the one FTDI device with synchronous bit-bang on eight pins", 101, parse_device_setting, true},
        {"VXPROG_FTDI_CHANNEL", "ftdi only: the channel of a multi-channel chip, A to D", "A", 102,
         parse_channel_setting, true},
    },
    make_config,
    nullptr,
    open,
};
const AdapterRegistration registration{row};

}  // namespace

const AdapterRow& ftdi_row() { return row; }

}  // namespace vx::platform::ftdi
#endif
