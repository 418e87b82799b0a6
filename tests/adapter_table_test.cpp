// The adapter table: rows, the texts made from them, and an adapter that
// only this test binary has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "app/program_settings.h"
#include "platform/lines/port_face.h"
#include "tests/harness.h"
#include "vxprog/idwriter.h"

namespace vx::test {
namespace {

std::optional<std::string> read(const std::map<std::string, std::string>& env, app::ProgramSettings& s) {
    return app::read_program_settings(
        [&](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        },
        s);
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text as it reads, for comparing: without requests (.br, .IP), font escapes,
// backticks and blanks, and with troff's \- as a plain hyphen.
std::string plain(const std::string& text) {
    std::string out;
    bool line_start = true, request = false;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (line_start) request = c == '.';
        line_start = c == '\n';
        if (request || c == '`' || c == ' ' || c == '\n' || c == '\t') continue;
        if (c == '\\' && k + 1 < text.size()) {
            if (text[k + 1] == '-') out += '-';
            k += text[k + 1] == 'f' ? 2 : 1;
            continue;
        }
        out += c;
    }
    return out;
}

// The rows that only the tests link say so at the end of their description.
bool shipped(const platform::AdapterRow* row) {
    const std::string text = row->description;
    const std::string mark = "(tests only)";
    return text.size() < mark.size() || text.compare(text.size() - mark.size(), mark.size(), mark) != 0;
}

TEST(AdapterTable, RowsStandInTheirOrder) {
    std::vector<std::string> names;
    for (const platform::AdapterRow* row : platform::adapter_rows()) names.push_back(row->name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], "parport");
    EXPECT_EQ(names[1], "direct");
    EXPECT_EQ(names[2], "sim");
    EXPECT_EQ(names.back(), "loopback");
}

// A row added from its own folder is chosen, opened and found by the probe
// without a change anywhere else: every row of the tests, however made.
TEST(AdapterTable, EveryRowOfTheTestsIsChosenAndTheProbeFindsItsPlug) {
    int rows = 0;
    for (const platform::AdapterRow* row : platform::adapter_rows()) {
        if (shipped(row)) continue;
        SCOPED_TRACE(row->name);
        ++rows;
        app::ProgramSettings s;
        ASSERT_FALSE(read({{"VXPROG_ADAPTER", row->name}}, s));
        ASSERT_EQ(s.adapter, row);
        platform::VirtualClock clock;
        platform::RealSys sys;
        platform::AdapterContext context{sys, clock};
        std::string error;
        std::unique_ptr<platform::PortBackend> backend = s.adapter_config().open(context, error);
        ASSERT_TRUE(backend) << error;
        HarnessOptions options;
        options.backend = backend.get();
        Harness h(options);
        h.start();
        ASSERT_FALSE(h.finished()) << "the probe found no adapter";
        EXPECT_NE(h.text(1).find("EEPROM Programmer"), std::string::npos) << h.text(1);
        // The program stands at the plug's base, its one port: the data
        // latch holds the idle levels.
        auto* face = dynamic_cast<platform::PortFace*>(backend.get());
        ASSERT_NE(face, nullptr);
        int plugs = 0;
        for (std::uint16_t base : idwriter::bases)
            if (const auto* port = face->port_at(base)) {
                ++plugs;
                EXPECT_EQ(port->data(), 0x72) << std::hex << base;
            }
        EXPECT_EQ(plugs, 1);
        h.press(key::esc);
        EXPECT_TRUE(h.finished());
    }
    EXPECT_GE(rows, 2);
}

TEST(AdapterTable, TheAdapterErrorListsTheRows) {
    app::ProgramSettings s;
    const auto error = read({{"VXPROG_ADAPTER", "usb"}}, s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("VXPROG_ADAPTER=usb is not valid: parport, direct, sim, ", 0), 0u) << *error;
    EXPECT_EQ(error->substr(error->size() - 12), " or loopback") << *error;
}

// Every variable has a place of its own: two different variables never
// share one, a variable read by several rows (VXPROG_PINS) has one place
// for all of them, the places follow the table without a gap, and the
// program's own settings stand where they always stood among the rows'.
TEST(AdapterTable, EveryVariableHasAPlaceOfItsOwn) {
    std::map<std::string, std::size_t> place_of;
    std::map<std::size_t, std::string> name_at;
    std::vector<std::string> order;
    std::size_t last = 0;
    for (const app::SettingRef& ref : app::all_settings()) {
        const std::string name = ref.setting->name;
        const auto [at, first] = place_of.emplace(name, ref.place);
        EXPECT_EQ(at->second, ref.place) << name << " stands in two places";
        const auto [held, fresh] = name_at.emplace(ref.place, name);
        EXPECT_EQ(held->second, name) << name << " and " << held->second << " share place " << ref.place;
        if (first) {
            EXPECT_EQ(ref.place, order.size()) << name << " leaves a gap or goes back";
            order.push_back(name);
        }
        EXPECT_GE(ref.place, last) << name << " stands out of the table's order";
        last = ref.place;
    }
    // Today's variables keep their order; a new one may stand anywhere.
    const std::vector<std::string> today{"VXPROG_ADAPTER",   "VXPROG_PARPORT",    "VXPROG_UNLOCK_CODE",
                                         "VXPROG_TRACE",     "VXPROG_PAGER",      "VXPROG_SIM_PORTS",
                                         "VXPROG_SIM_CLOCK", "VXPROG_SIM_TWP_US", "VXPROG_SIM_FAULTS",
                                         "VXPROG_VERIFY",    "VXPROG_PINS",       "VXPROG_FTDI",
                                         "VXPROG_FTDI_CHANNEL", "VXPROG_GPIOCHIP"};
    std::vector<std::string> kept;
    for (const std::string& name : order)
        if (std::find(today.begin(), today.end(), name) != today.end()) kept.push_back(name);
    std::vector<std::string> expected;
    for (const std::string& name : today)
        if (place_of.count(name) || name.rfind("VXPROG_FTDI", 0) != 0) expected.push_back(name);
    EXPECT_EQ(kept, expected);
    // Every setting of every row is in the table.
    for (const platform::AdapterRow* row : platform::adapter_rows())
        for (const platform::Setting& s : row->settings) EXPECT_TRUE(place_of.count(s.name)) << s.name;
}

// A build may leave any row out: whatever rows it has, every setting of
// the program and of those rows is read, and in the order the whole table
// gives them.
TEST(AdapterTable, EverySettingIsReadWhateverRowsTheBuildHas) {
    const std::vector<const platform::AdapterRow*>& all = platform::adapter_rows();
    std::vector<std::string> whole;
    for (const app::SettingRef& ref : app::all_settings(all)) whole.push_back(ref.setting->name);
    std::vector<std::vector<const platform::AdapterRow*>> builds{all, {}};
    for (std::size_t left_out = 0; left_out < all.size(); ++left_out) {
        builds.emplace_back(all);
        builds.back().erase(builds.back().begin() + static_cast<long>(left_out));
    }
    for (const auto& rows : builds) {
        std::string names;
        for (const platform::AdapterRow* row : rows) names += std::string(" ") + row->name;
        SCOPED_TRACE("rows:" + names);
        std::vector<std::string> wanted;
        for (const app::SettingRef& ref : app::all_settings(all))
            if (!ref.row || std::find(rows.begin(), rows.end(), ref.row) != rows.end()) wanted.push_back(ref.setting->name);
        std::vector<std::string> read;
        for (const app::SettingRef& ref : app::all_settings(rows)) read.push_back(ref.setting->name);
        EXPECT_EQ(read, wanted);
    }
}

// Two rows of one name or at one place would leave the first to win, or
// the order to the link; the table of this build has no such clash, and
// each kind is caught in a row added to it.
TEST(AdapterTable, NamesAndPlacesAreUnique) {
    const std::vector<const platform::AdapterRow*>& all = platform::adapter_rows();
    const std::vector<std::string> none;
    EXPECT_EQ(app::table_clashes(all), none);
    struct Case {
        const char* name;
        int order;
        std::vector<platform::Setting> settings;
        std::vector<std::string> clashes;
    };
    const platform::Setting own_var{"VXPROG_TWIN", "", ""};
    const Case cases[] = {
        {"twin", 33, {own_var, {"VXPROG_PINS", "", ""}}, {}},
        {"sim", 33, {}, {"two rows are named sim"}},
        {"twin", 30, {}, {"the row sim and the row twin stand at one place, 30"}},
        {"twin", 11, {}, {"the program's VXPROG_UNLOCK_CODE and the row twin stand at one place, 11"}},
        {"twin", 33, {own_var, own_var}, {"the row twin reads VXPROG_TWIN twice"}},
        {"twin", 33, {{"VXPROG_VERIFY", "", ""}}, {"the program and the row twin both read VXPROG_VERIFY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.order));
        const platform::AdapterRow added{c.name, "", c.order, c.settings, false, nullptr};
        std::vector<const platform::AdapterRow*> rows = all;
        rows.push_back(&added);
        EXPECT_EQ(app::table_clashes(rows), c.clashes);
    }
}

// The README's settings table is the table of the program: one row per
// variable, in the table's order, with its meaning and default.
// The settings of the shipped rows, each variable once; a variable that
// several rows read has the default of each, named by its row.
struct Documented {
    const platform::Setting* setting;
    const platform::AdapterRow* row;
    std::string default_text;
};
std::vector<Documented> documented() {
    std::vector<Documented> out;
    for (const app::SettingRef& ref : app::all_settings()) {
        if (ref.row && !shipped(ref.row)) continue;
        auto same = std::find_if(out.begin(), out.end(), [&](const Documented& d) {
            return std::string(d.setting->name) == ref.setting->name;
        });
        if (same == out.end()) {
            out.push_back({ref.setting, ref.row, ref.setting->default_text});
        } else if (std::string(ref.setting->default_text) != same->setting->default_text) {
            if (same->default_text == same->setting->default_text)
                same->default_text = std::string(same->row->name) + ": " + same->default_text;
            same->default_text += std::string("; ") + ref.row->name + ": " + ref.setting->default_text;
        }
    }
    return out;
}

TEST(AdapterTable, TheReadmeAndManualPageHoldTheTablesOfTheRows) {
    const std::string command = std::string(VXPROG_DOCS_TOOL) + " --check " + VXPROG_SOURCE_DIR + " 2>&1";
    FILE* out = popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    const int status = pclose(out);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// The rows of the tests are made as every other, and the program has none of them.
TEST(AdapterTable, TheShippedProgramHasNoRowOfTheTests) {
    const std::string program = file_text(VXPROG_PROGRAM);
    ASSERT_GT(program.size(), 100000u);
    int test_rows = 0;
    for (const platform::AdapterRow* row : platform::adapter_rows()) {
        if (shipped(row)) {
            EXPECT_NE(program.find(row->description), std::string::npos) << row->name;
            continue;
        }
        ++test_rows;
        EXPECT_EQ(program.find(row->description), std::string::npos) << row->name << " is in the shipped program";
    }
    EXPECT_GE(test_rows, 1);
}

// The manual page lists the same variables, in the same order.
TEST(AdapterTable, TheManualPageListsEveryVariableInOrder) {
    const std::string page = file_text(std::string(VXPROG_SOURCE_DIR) + "/man/vxprog.1");
    std::size_t at = page.find(".SH ENVIRONMENT");
    ASSERT_NE(at, std::string::npos);
    const std::string section = page.substr(at, page.find("\n.SH ", at + 1) - at);
    at = 0;
    for (const Documented& d : documented()) {
        const std::size_t next = section.find(std::string("\n.B ") + d.setting->name + "\n", at);
        ASSERT_NE(next, std::string::npos) << d.setting->name << " missing or out of order in ENVIRONMENT";
        at = next + 1;
        // Its entry, up to the next one, says the table's default.
        const std::string entry = section.substr(next, section.find("\n.TP\n", next + 1) - next);
        EXPECT_NE(plain(entry).find("Default:" + plain(d.default_text)), std::string::npos)
            << d.setting->name << ": the page's entry does not give the default '" << d.default_text << "'";
    }
    // And no entry of a variable that no row reads any more.
    const std::vector<Documented> rows = documented();
    const std::string head = "\n.TP\n.B VXPROG_";
    for (std::size_t k = section.find(head); k != std::string::npos; k = section.find(head, k + 1)) {
        const std::size_t from = k + head.size() - 7;
        const std::string name = section.substr(from, section.find('\n', from) - from);
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Documented& d) { return name == d.setting->name; }))
            << "ENVIRONMENT has an entry " << name << ", which no row reads: take it out of man/vxprog.1";
    }
}

// The packages the shipped adapters build on (DEBIAN in their
// vxprog_adapter() calls) are build dependencies of the Debian package and
// of the Makefile's set-up of a machine, the package's once, and the
// README's table of what to install names them.
TEST(AdapterTable, ThePackageAndTheMakefileNeedWhatTheAdaptersBuildOn) {
    const std::string control = file_text(std::string(VXPROG_SOURCE_DIR) + "/debian/control");
    const std::size_t field = control.find("\nBuild-Depends:");
    ASSERT_NE(field, std::string::npos) << "debian/control has no Build-Depends";
    std::size_t end = field + 1;
    while ((end = control.find('\n', end + 1)) != std::string::npos && end + 1 < control.size() &&
           control[end + 1] == ' ') {
    }
    std::vector<std::string> depends;
    std::istringstream entries(control.substr(field + 16, end - field - 16));
    for (std::string entry; std::getline(entries, entry, ',');) {
        std::istringstream words(entry);
        std::string name;
        words >> name;
        depends.push_back(name);
    }
    const std::string makefile = file_text(std::string(VXPROG_SOURCE_DIR) + "/Makefile");
    const std::size_t line = makefile.find("\nBUILD_PACKAGES :=");
    ASSERT_NE(line, std::string::npos) << "the Makefile has no BUILD_PACKAGES";
    std::istringstream set_up(makefile.substr(line + 19, makefile.find('\n', line + 1) - line - 19));
    const std::vector<std::string> wanted{std::istream_iterator<std::string>(set_up), {}};
    const std::string readme = file_text(std::string(VXPROG_SOURCE_DIR) + "/doc/building.md");

    std::istringstream adapters(VXPROG_ADAPTER_DEBIAN);
    const std::vector<std::string> packages{std::istream_iterator<std::string>(adapters), {}};
    ASSERT_FALSE(packages.empty()) << "no shipped adapter names a DEBIAN package";
    for (const std::string& package : packages) {
        EXPECT_EQ(std::count(depends.begin(), depends.end(), package), 1)
            << "debian/control's Build-Depends should list " << package << " once, which an adapter builds on";
        EXPECT_NE(std::find(wanted.begin(), wanted.end(), package), wanted.end())
            << "the Makefile's BUILD_PACKAGES lacks " << package << ", which an adapter builds on";
        EXPECT_TRUE(readme.find("| `" + package + " ") != std::string::npos ||
                    readme.find("| `" + package + "`") != std::string::npos)
            << "doc/building.md's table of packages has no row whose Debian packages start with " << package
            << ", which an adapter builds on";
    }
}

}  // namespace
}  // namespace vx::test
