// Every target's fence: each quoted include of a file the build compiles,
// and of every header those reach, resolves inside the include roots of
// that file's own compile command, which are views of the folders the
// target may see; no root is the source tree itself. Read from the compile
// commands, so what is checked is what the compiler is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Compile {
    std::string file;
    std::vector<fs::path> roots;
};

// The value of a "key": "value" line of CMake's compile_commands.json,
// unescaped, or "" for any other line.
std::string json_value(const std::string& line, const std::string& key) {
    const std::string head = "\"" + key + "\": \"";
    const std::size_t at = line.find(head);
    if (at == std::string::npos) return "";
    std::string value;
    for (std::size_t i = at + head.size(); i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value += line[i];
    }
    return value;
}

std::vector<fs::path> roots_of(const std::string& command) {
    std::vector<fs::path> roots;
    std::istringstream words(command);
    std::string word, pending;
    while (words >> word) {
        if (!pending.empty()) {
            roots.emplace_back(word);
            pending.clear();
        } else if (word == "-I" || word == "-isystem") {
            pending = word;
        } else if (word.rfind("-I", 0) == 0) {
            roots.emplace_back(word.substr(2));
        } else if (word.rfind("-isystem", 0) == 0) {
            roots.emplace_back(word.substr(8));
        }
    }
    return roots;
}

std::vector<Compile> compiles(const fs::path& commands) {
    std::vector<Compile> found;
    std::ifstream in(commands);
    std::string line, command;
    while (std::getline(in, line)) {
        if (const std::string c = json_value(line, "command"); !c.empty()) command = c;
        if (const std::string f = json_value(line, "file"); !f.empty()) found.push_back({f, roots_of(command)});
    }
    return found;
}

std::vector<std::string> quoted_includes(const fs::path& file) {
    std::vector<std::string> found;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_not_of(" \t", at + 7);
        if (at == std::string::npos || line[at] != '"') continue;
        const std::size_t end = line.find('"', at + 1);
        if (end != std::string::npos) found.push_back(line.substr(at + 1, end - at - 1));
    }
    return found;
}

bool within(const fs::path& path, const fs::path& dir) {
    const fs::path rel = path.lexically_relative(dir);
    return !rel.empty() && *rel.begin() != "..";
}

// What is wrong with the fence of one compile: roots that hold the whole
// source tree, and includes (of the file or of a header it reaches, in the
// preprocessor's branches taken or not) that no root holds.
std::vector<std::string> breaches(const Compile& compile, const fs::path& source) {
    std::vector<std::string> found;
    for (const fs::path& root : compile.roots)
        if (fs::exists(root) && within(fs::canonical(source), fs::canonical(root)))
            found.push_back(compile.file + ": the include root " + root.string() + " holds the source tree");
    std::vector<fs::path> todo{compile.file};
    std::set<fs::path> seen;
    while (!todo.empty()) {
        const fs::path file = todo.back();
        todo.pop_back();
        if (!seen.insert(file).second) continue;
        for (const std::string& target : quoted_includes(file)) {
            fs::path hit;
            for (const fs::path& root : compile.roots)
                if (fs::exists(root / target)) {
                    hit = root / target;
                    break;
                }
            if (hit.empty()) {
                found.push_back(compile.file + ": " + file.string() + " includes \"" + target +
                                "\", which none of its target's roots holds");
                continue;
            }
            // Headers of the tree are followed; the rest (GoogleTest, the
            // system) has its own roots and no say in the fence.
            if (within(fs::canonical(hit), fs::canonical(source))) todo.push_back(fs::canonical(hit));
        }
    }
    return found;
}

TEST(IncludeRoots, EveryTargetSeesOnlyItsOwnRoots) {
    const fs::path source = VXPROG_SOURCE_DIR;
    const std::vector<Compile> all = compiles(fs::path(VXPROG_BINARY_DIR) / "compile_commands.json");
    ASSERT_FALSE(all.empty()) << "no compile commands in " << VXPROG_BINARY_DIR;
    std::string report;
    for (const Compile& compile : all)
        for (const std::string& breach : breaches(compile, source)) report += breach + "\n";
    EXPECT_TRUE(report.empty()) << report;
}

// The check itself, on a tree of its own: a root holding the tree, an include
// that only the tree's top could resolve, and one that a root holds.
TEST(IncludeRoots, FindsARootOnTheTreeAndAnIncludeOutsideTheRoots) {
    const fs::path tree = fs::temp_directory_path() / ("vxprog-roots-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(tree);
    fs::create_directories(tree / "a");
    fs::create_directories(tree / "b");
    fs::create_directories(tree / "view");
    std::ofstream(tree / "a" / "a.cpp") << "#include \"a/a.h\"\n";
    std::ofstream(tree / "a" / "a.h") << "#if 0\n#include \"b/b.h\"\n#endif\n";
    std::ofstream(tree / "b" / "b.h") << "\n";
    fs::create_directory_symlink(tree / "a", tree / "view" / "a");

    const std::vector<std::string> fenced = breaches({(tree / "a" / "a.cpp").string(), {tree / "view"}}, tree);
    ASSERT_EQ(fenced.size(), 1u);
    EXPECT_NE(fenced[0].find("includes \"b/b.h\""), std::string::npos) << fenced[0];

    const std::vector<std::string> open = breaches({(tree / "a" / "a.cpp").string(), {tree}}, tree);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(open[0].find("holds the source tree"), std::string::npos) << open[0];
    fs::remove_all(tree);
}

}  // namespace
