#include "adapters/ch341a/ch341a_link.h"

#include <cstdio>

namespace vx::adapters::ch341a {

std::string board_name(const Board& b) {
    const char* what = b.pid == programmer_pid ? "CH341A board"
                       : b.pid == serial_pid   ? "CH341A board in its serial mode (1a86:5523)"
                       : b.pid == ch340_pid    ? "CH340 serial chip (1a86:7523)"
                                               : "WCH device";
    char text[96];
    std::snprintf(text, sizeof text, "%s, bus %03d device %03d", what, b.bus, b.address);
    return text;
}

std::string board_version(const Board& b) {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", b.bcd_device >> 8, b.bcd_device & 0xFF);
    return text;
}

}  // namespace vx::adapters::ch341a
