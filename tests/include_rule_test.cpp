// The system's door: a file of the system includes its own folders, the
// console operations and constants of include/vxprog, and a short list of
// standard headers; the containers that allocate and every operating-system
// or terminal header are not among them. And the front ends' door: the
// program and its command line reach the hardware through the adapters and
// image files through image/, never through the simulator's model of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <fstream>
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

// The target of an include line and whether it is in angle brackets; false
// for any other line.
bool include_of(const std::string& line, std::string& target, bool& angled) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
    angled = line[at] == '<';
    const std::size_t end = line.find(angled ? '>' : '"', at + 1);
    if (end == std::string::npos) return false;
    target = line.substr(at + 1, end - at - 1);
    return true;
}

// What is wrong with one include line of a front end's file, or "".
std::string judge_front_end(const std::string& target, bool angled) {
    if (angled) return "";
    if (target.rfind("sim/", 0) == 0) return "\"" + target + "\" is the simulator";
    return "";
}

using Judge = std::string (*)(const std::string& target, bool angled);

std::vector<std::string> violations(const std::filesystem::path& root, std::initializer_list<const char*> folders,
                                    Judge judge) {
    std::vector<std::string> found;
    for (const char* folder : folders)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::string target;
                bool angled = false;
                if (!include_of(line, target, angled)) continue;
                const std::string why = judge(target, angled);
                if (!why.empty()) found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + why);
            }
        }
    return found;
}

std::string listed(const std::vector<std::string>& found) {
    std::string all;
    for (const std::string& f : found) all += f + "\n";
    return all;
}

TEST(IncludeRule, TheSystemIncludesOnlyWhatItMay) {
    const std::vector<std::string> found =
        violations(VXPROG_SOURCE_DIR, {"core", "screen", "edit", "eeprom", "lock"}, judge);
    EXPECT_TRUE(found.empty()) << listed(found);
}

TEST(IncludeRule, TheFrontEndsIncludeNothingOfTheSimulator) {
    const std::vector<std::string> found = violations(VXPROG_SOURCE_DIR, {"app"}, judge_front_end);
    EXPECT_TRUE(found.empty()) << listed(found);
    for (const char* target : {"sim/image_file.h", "sim/eeprom93c46.h"})
        EXPECT_FALSE(judge_front_end(target, false).empty()) << target;
    for (const char* target : {"image/file.h", "app/cli/session.h", "simulate.h"})
        EXPECT_TRUE(judge_front_end(target, false).empty()) << target;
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
