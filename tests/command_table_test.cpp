// The command table: its rows are well formed, and the parser and the usage
// text follow them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/options.h"
#include "app/cli/show.h"

namespace vx::cli {
namespace {

std::optional<std::string> parse(std::vector<std::string> words, Options& o) {
    words.insert(words.begin(), "vxprog");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(words.size()), argv.data(), o);
}

TEST(CommandTable, RowsAreWellFormed) {
    std::set<std::string> names;
    for (const Command& c : commands()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " has two rows";
        EXPECT_NE(c.run, nullptr) << c.name;
        EXPECT_NE(std::string(c.help), "") << c.name;
        EXPECT_EQ(find_command(c.name), &c);
        if (c.file == FileArgument::needed) {
            EXPECT_TRUE(std::string(c.dash) == "standard input" || std::string(c.dash) == "standard output") << c.name;
        }
    }
    EXPECT_EQ(find_command("frob"), nullptr);
    EXPECT_EQ(find_command(""), nullptr);
}

// Each option is taken by exactly the commands whose row says so, and each
// command's FILE is as its row says.
TEST(CommandTable, TheParserFollowsTheRows) {
    struct Flag {
        std::vector<std::string> words;
        unsigned bit;
        const char* refused;
    };
    const Flag flags[] = {
        {{"--force"}, takes_force, "--force does not go with "},
        {{"-n"}, takes_dry_run, "--dry-run does not go with "},
        {{"--no-backup"}, takes_no_backup, "--no-backup does not go with "},
        {{"--unlock"}, takes_unlock, "--unlock does not go with "},
        {{"--json"}, takes_json, "--json does not go with "},
        {{"--from", "a.img"}, takes_image_values, "--from does not go with "},
        {{"--baud", "1200"}, takes_image_values, "--baud does not go with "},
    };
    for (const Command& c : commands()) {
        const std::vector<std::string> file = c.file == FileArgument::none ? std::vector<std::string>{}
                                                                            : std::vector<std::string>{"x.img"};
        for (const Flag& f : flags) {
            if (f.bit == takes_json && !json_output()) continue;
            std::vector<std::string> words = f.words;
            words.push_back(c.name);
            words.insert(words.end(), file.begin(), file.end());
            Options o;
            const auto why = parse(words, o);
            if (c.takes & f.bit)
                EXPECT_FALSE(why) << c.name << " " << f.words[0] << ": " << *why;
            else
                EXPECT_EQ(why.value_or("taken"), f.refused + std::string(c.name));
        }
        Options o;
        const auto bare = parse({c.name}, o);
        if (c.file == FileArgument::needed)
            EXPECT_EQ(bare.value_or("taken"), std::string(c.name) + " needs a FILE (- for " + c.dash + ")");
        else
            EXPECT_FALSE(bare) << *bare;
        Options more;
        const auto extra = parse({c.name, "x.img", "y.img"}, more);
        EXPECT_EQ(extra.value_or("taken"), "too many arguments for " + std::string(c.name) + ": '" +
                                               (c.file == FileArgument::none ? "x.img" : "y.img") + "'");
    }
}

TEST(CommandTable, TheUsageTextListsEveryRowInOrder) {
    const std::string text = usage_text();
    std::size_t at = text.find("Commands:\n");
    ASSERT_NE(at, std::string::npos);
    for (const Command& c : commands()) {
        std::string call = std::string("\n  ") + c.name;
        if (c.file == FileArgument::needed) call += " FILE";
        if (c.file == FileArgument::optional) call += " [FILE]";
        // Searched from the row before's line: found only in table order.
        const std::size_t line = text.find(call + " ", at);
        ASSERT_NE(line, std::string::npos) << c.name << " is missing or out of order";
        // Every help line, the later ones under the first.
        std::string help = c.help;
        for (std::size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1))
            help.insert(nl + 1, 17, ' ');
        EXPECT_EQ(text.compare(line + 1 + 17, help.size() + 1, help + "\n"), 0) << c.name;
        at = line + 1;
    }
}

}  // namespace
}  // namespace vx::cli
