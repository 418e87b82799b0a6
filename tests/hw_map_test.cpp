// Which device stands at which base: the ports the kernel lists, mapped onto
// 0x378, 0x278 and 0x3BC; and the I/O ranges that kernel drivers hold.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/hw_fake_sys.h"
#include "adapters/direct/ioports.h"
#include "adapters/parport/parport_map.h"
#include "tests/hw_fake_tree.h"

namespace vx::test {
namespace {

using adapters::parport::discover_parports;
using platform::FakeSys;
using adapters::parport::ParportMap;

using Files = std::vector<std::pair<std::string, std::string>>;
using Devices = std::array<std::string, 3>;

struct MapCase {
    const char* what;
    Files files;                 // the fake /proc and /sys
    Devices expect;              // at 0x378, 0x278, 0x3BC
    std::vector<std::string> notes;  // a piece of each expected note, in order
};

const std::string pp = "/proc/sys/dev/parport/";
const std::string sysfs = "/sys/class/ppdev/";

TEST(ParportMap, FromTheKernelsListing) {
    const std::vector<MapCase> cases = {
        // Legacy ports stand at their own bases, whatever the kernel's numbering.
        {"one port at 0x378", {{pp + "parport0/base-addr", "888\t1912\n"}}, {"/dev/parport0", "", ""}, {}},
        {"ports at 0x378 and 0x278",
         {{pp + "parport0/base-addr", "888\t1912\n"}, {pp + "parport1/base-addr", "632\t1656\n"}},
         {"/dev/parport0", "/dev/parport1", ""},
         {}},
        {"numbering against the order of the bases",
         {{pp + "parport0/base-addr", "956\t0\n"}, {pp + "parport1/base-addr", "632\t1656\n"}},
         {"", "/dev/parport1", "/dev/parport0"},
         {}},
        {"only a port at 0x3BC", {{pp + "parport0/base-addr", "956\t1980\n"}}, {"", "", "/dev/parport0"}, {}},

        // PCI and PCIe cards fill the bases still free, in the kernel's order.
        {"a PCIe card and no legacy port", {{pp + "parport0/base-addr", "53248\t53240\n"}}, {"/dev/parport0", "", ""}, {}},
        {"a legacy port at 0x378 and two cards",
         {{pp + "parport0/base-addr", "888\t1912\n"},
          {pp + "parport1/base-addr", "53248\t53240\n"},
          {pp + "parport2/base-addr", "57344\t57336\n"}},
         {"/dev/parport0", "/dev/parport1", "/dev/parport2"},
         {}},
        {"a card listed before a legacy port at 0x278",
         {{pp + "parport0/base-addr", "53248\t53240\n"}, {pp + "parport1/base-addr", "632\t1656\n"}},
         {"/dev/parport0", "/dev/parport1", ""},
         {}},
        {"a card listed before a legacy port at 0x378",
         {{pp + "parport0/base-addr", "53248\t53240\n"}, {pp + "parport1/base-addr", "888\t1912\n"}},
         {"/dev/parport1", "/dev/parport0", ""},
         {}},
        {"numbers sort as numbers, not as text",
         {{pp + "parport10/base-addr", "57344\t0\n"}, {pp + "parport9/base-addr", "53248\t0\n"}},
         {"/dev/parport9", "/dev/parport10", ""},
         {}},
        {"a fourth port finds no base",
         {{pp + "parport0/base-addr", "888\t1912\n"},
          {pp + "parport1/base-addr", "632\t1656\n"},
          {pp + "parport2/base-addr", "53248\t0\n"},
          {pp + "parport3/base-addr", "57344\t0\n"}},
         {"/dev/parport0", "/dev/parport1", "/dev/parport2"},
         {"/dev/parport3 (base 0xE000) is not used: 0x378, 0x278 and 0x3BC are taken"}},
        {"a single base without the high one", {{pp + "parport0/base-addr", "632\n"}}, {"", "/dev/parport0", ""}, {}},
        {"the defaults directory is no port",
         {{pp + "default/spintime", "500\n"}, {pp + "parportX/base-addr", "888\n"}, {pp + "parport1/base-addr", "632\t0\n"}},
         {"", "/dev/parport1", ""},
         {}},

        // A port whose base is not known is still used: it takes a free base.
        {"a missing base-addr",
         {{pp + "parport0/irq", "7\n"}, {pp + "parport1/base-addr", "888\t1912\n"}},
         {"/dev/parport1", "/dev/parport0", ""},
         {}},
        {"a base-addr that is not a number",
         {{pp + "parport0/base-addr", "0x378\n"}, {pp + "parport1/base-addr", "632\t1656\n"}},
         {"/dev/parport0", "/dev/parport1", ""},
         {"/proc/sys/dev/parport/parport0/base-addr reads \"0x378\\n\", not a base address"}},
        {"an empty base-addr", {{pp + "parport0/base-addr", ""}}, {"/dev/parport0", "", ""}, {"reads \"\", not a base address"}},
        {"a base beyond the I/O space", {{pp + "parport0/base-addr", "70000\t0\n"}}, {"/dev/parport0", "", ""}, {"reads \"70000\\t0\\n\""}},
        {"control characters are not shown raw",
         {{pp + "parport0/base-addr", std::string("\x1b[2J", 4)}},
         {"/dev/parport0", "", ""},
         {"reads \"?[2J\""}},

        // Without the /proc listing, the ppdev devices in sysfs; a PnP port
        // shows its base in the resources of its device.
        {"sysfs, a PnP port at 0x278",
         {{sysfs + "parport0/device/resources", "state = active\nio 0x278-0x27f\nio 0x678-0x67f\nirq 7\n"}},
         {"", "/dev/parport0", ""},
         {}},
        {"sysfs, a PCI card without PnP resources",
         {{sysfs + "parport0/dev", "99:0\n"}, {sysfs + "parport1/device/resources", "state = active\nio 0x378-0x37f\n"}},
         {"/dev/parport1", "/dev/parport0", ""},
         {}},
        {"the /proc listing wins over sysfs",
         {{pp + "parport0/base-addr", "632\t0\n"}, {sysfs + "parport0/device/resources", "io 0x378-0x37f\n"}},
         {"", "/dev/parport0", ""},
         {}},

        // No port at all: every base is empty, and the operator is told why.
        {"no listing anywhere", {}, {"", "", ""}, {"no parallel port found: neither /proc/sys/dev/parport nor /sys/class/ppdev"}},
        {"an empty listing", {{pp + "default/timeslice", "200\n"}}, {"", "", ""}, {"no parallel port found"}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree;
        for (const auto& [path, text] : c.files) tree.file(path, text);
        FakeSys sys(tree.root());
        const ParportMap map = discover_parports(sys);
        EXPECT_EQ(map.devices, c.expect);
        ASSERT_EQ(map.notes.size(), c.notes.size());
        for (std::size_t k = 0; k < c.notes.size(); ++k) EXPECT_NE(map.notes[k].find(c.notes[k]), std::string::npos) << map.notes[k];
    }
}

TEST(ParportMap, NamedDevicesStandInTheOrderOfTheBases) {
    const std::vector<std::pair<std::vector<std::string>, Devices>> cases = {
        {{"/dev/parport2"}, {"/dev/parport2", "", ""}},
        {{"/dev/parport2", "/dev/parport0"}, {"/dev/parport2", "/dev/parport0", ""}},
        {{"/dev/a", "/dev/b", "/dev/c"}, {"/dev/a", "/dev/b", "/dev/c"}},
    };
    for (const auto& [named, expect] : cases) {
        const ParportMap map = adapters::parport::named_parports(named);
        EXPECT_EQ(map.devices, expect);
        EXPECT_TRUE(map.notes.empty());
    }
}

TEST(IoPorts, TheDriverThatHoldsABase) {
    const std::string machine =
        "0000-0cf7 : PCI Bus 0000:00\n"
        "  0000-001f : dma1\n"
        "  0020-0021 : pic1\n"
        "  0170-0177 : 0000:00:01.1\n"
        "    0170-0177 : ata_piix\n"
        "  0278-027a : parport1\n"
        "  02f8-02ff : serial\n"
        "  03c0-03df : vga+\n"
        "0cf8-0cff : PCI conf1\n"
        "0d00-ffff : PCI Bus 0000:00\n"
        "  d000-d007 : 0000:03:00.0\n"
        "    d000-d002 : parport2\n";
    struct Case {
        const char* what;
        std::string listing;
        std::uint16_t base;
        const char* holder;  // nullptr: free
    };
    const std::vector<Case> cases = {
        {"a driver under the bus window", machine, 0x278, "parport1"},
        {"a free base inside a bus window", machine, 0x378, nullptr},
        {"0x3BC to 0x3BE ends below the VGA ports", machine, 0x3BC, nullptr},
        {"the innermost of nested ranges", machine, 0xD000, "parport2"},
        {"a top-level driver", "0378-037a : parport0\n", 0x378, "parport0"},
        {"a range ending on the base", "0370-0378 : ide1\n", 0x378, "ide1"},
        {"a range starting on the control register", "037a-037f : other\n", 0x378, "other"},
        {"a range just below", "0370-0377 : ide1\n", 0x378, nullptr},
        {"a range just above", "037b-037f : other\n", 0x378, nullptr},
        // Read without root, the kernel shows every address as 0.
        {"a listing read without root", "0000-0000 : PCI Bus 0000:00\n  0000-0000 : parport0\n", 0x378, nullptr},
        {"lines that are no ranges", "garbage\n 0378 : x\n037a-0378 : reversed\n", 0x378, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ranges = adapters::direct::parse_ioports(c.listing);
        const adapters::direct::IoRange* h = adapters::direct::holder(ranges, c.base, 3);
        if (c.holder) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(h->name, c.holder);
        } else {
            EXPECT_EQ(h, nullptr) << h->name;
        }
    }
}

}  // namespace
}  // namespace vx::test
