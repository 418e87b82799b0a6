// The system's door: a file of the system includes its own folders, the
// console operations and constants of include/vxprog, and a short list of
// standard headers that neither allocate nor reach the operating system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const std::set<std::string> allowed_standard = {
    "algorithm", "array", "cfloat", "climits", "cmath", "cstddef", "cstdint",
    "cstdio",    "cstdlib", "cstring", "iterator", "limits", "type_traits", "utility",
};
const std::vector<std::string> allowed_folders = {"core/", "screen/", "edit/", "eeprom/", "lock/", "vxprog/"};

// What is wrong with one include line of a system file, or "".
std::string judge(const std::string& target, bool angled) {
    if (angled) return allowed_standard.count(target) ? "" : "<" + target + "> is not an allowed standard header";
    if (target.find("..") != std::string::npos) return "\"" + target + "\" climbs out of its folder";
    for (const std::string& folder : allowed_folders)
        if (target.rfind(folder, 0) == 0) return "";
    return "\"" + target + "\" is outside the system and include/vxprog";
}

std::vector<std::string> violations(const std::filesystem::path& root) {
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::string> found;
    for (const char* folder : {"core", "screen", "edit", "eeprom", "lock"})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include_line)) continue;
                const std::string why = judge(m[2], m[1] == "<");
                if (!why.empty()) found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + why);
            }
        }
    return found;
}

TEST(IncludeRule, TheSystemIncludesOnlyWhatItMay) {
    const std::vector<std::string> found = violations(VXPROG_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const std::string& f : found) all += f + "\n";
        return all;
    }();
}

TEST(IncludeRule, JudgesEachKindOfInclude) {
    struct Case {
        const char* target;
        bool angled;
        bool allowed;
    };
    for (const Case& c : {Case{"core/core.h", false, true}, Case{"vxprog/conio.h", false, true},
                          Case{"vxprog/idwriter.h", false, true}, Case{"cstdint", true, true},
                          Case{"platform/machine.h", false, false}, Case{"sim/sim_bus.h", false, false},
                          Case{"core/../platform/machine.h", false, false}, Case{"unistd.h", true, false},
                          Case{"curses.h", true, false}, Case{"stdio.h", true, false}, Case{"vector", true, false},
                          Case{"string", true, false}})
        EXPECT_EQ(judge(c.target, c.angled).empty(), c.allowed) << c.target;
}

}  // namespace
