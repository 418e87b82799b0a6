#include "adapters/ftdi/ftdi_link.h"

#include <cstdio>

#include "platform/voice.h"

namespace vx::adapters::ftdi {

const char* chip_name(Chip chip) {
    switch (chip) {
    case Chip::am: return "FT8U232AM";
    case Chip::bm: return "FT232BM";
    case Chip::c2232: return "FT2232C";
    case Chip::r: return "FT232R";
    case Chip::h2232: return "FT2232H";
    case Chip::h4232: return "FT4232H";
    case Chip::h232: return "FT232H";
    case Chip::x230: return "FT230X";
    case Chip::unknown: break;
    }
    return "unknown FTDI chip";
}

std::string cable_name(const Device& d) {
    char where[40];
    std::snprintf(where, sizeof where, ", bus %03d device %03d", d.bus, d.address);
    const std::string chip = d.chip == Chip::unknown ? chip_name(d.chip) : std::string("FTDI ") + chip_name(d.chip);
    return chip + where + (d.serial.empty() ? "" : ", serial " + platform::shown_value(d.serial));
}

bool syncbb_on_eight_pins(Chip chip) {
    return chip == Chip::r || chip == Chip::h232 || chip == Chip::h2232 || chip == Chip::h4232;
}

int channels(Chip chip) {
    return chip == Chip::h4232 ? 4 : chip == Chip::h2232 || chip == Chip::c2232 ? 2 : 1;
}

int packet_data(Chip chip) {
    return chip == Chip::h232 || chip == Chip::h2232 || chip == Chip::h4232 ? 510 : 62;
}

}  // namespace vx::adapters::ftdi
