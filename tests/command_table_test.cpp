// The command table: its rows are well formed, and the parser and the usage
// text follow them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/option_table.h"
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
        // Each option it needs is one that goes with it.
        for (const OptionRow& r : option_rows())
            if (c.needs && listed(c.needs, r.name)) {
                EXPECT_TRUE(goes_with(r, c.name)) << c.name << " --" << r.name;
            }
        if (c.needs) {
            std::size_t named = 1;
            for (const char* n = c.needs; *n; ++n) named += *n == ' ';
            std::size_t found = 0;
            for (const OptionRow& r : option_rows()) found += listed(c.needs, r.name);
            EXPECT_EQ(found, named) << c.name << " needs '" << c.needs << "', not all of them options";
        }
        if (c.file == FileArgument::needed) {
            EXPECT_TRUE(std::string(c.dash) == "standard input" || std::string(c.dash) == "standard output") << c.name;
        }
    }
    EXPECT_EQ(find_command("frob"), nullptr);
    EXPECT_EQ(find_command(""), nullptr);
}

// Each option is taken by exactly the commands its row names, and each
// command's FILE is as its row says.
TEST(CommandTable, TheParserFollowsTheRows) {
    for (const Command& c : commands()) {
        const std::vector<std::string> file = c.file == FileArgument::none ? std::vector<std::string>{}
                                                                            : std::vector<std::string>{"x.img"};
        for (const OptionRow& r : option_rows()) {
            if (!r.commands || (r.missing && r.missing())) continue;
            std::vector<std::string> words{std::string("--") + r.name};
            // A value each setter takes: --format's and --adapter's are checked as they are parsed.
            const std::string name = r.name;
            if (r.argument) words.push_back(name == "format" ? "raw" : name == "adapter" ? "sim" : "1");
            words.push_back(c.name);
            words.insert(words.end(), file.begin(), file.end());
            Options o;
            const auto why = parse(words, o);
            if (goes_with(r, c.name))
                EXPECT_FALSE(why) << c.name << " --" << r.name << ": " << *why;
            else
                EXPECT_EQ(why.value_or("taken"), "--" + std::string(r.name) + " does not go with " + c.name);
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

// What the commands take, as the usage and the manual page tell it: a
// slip in a row's list of commands shows here.
TEST(CommandTable, EachOptionGoesWithItsCommands) {
    struct Case {
        const char* option;
        const char* commands;
    };
    const Case cases[] = {
        {"force", "read write image series"},
        {"dry-run", "write series"},
        {"no-backup", "write"},
        {"unlock", "read write verify show series"},
        {"json", "verify show series ports"},
        {"adapter", "read write verify show series ports"},
        {"format", "read write verify show image series"},
        {"from", "image series"},
        {"baud", "image series"},
        {"address-d", "image series"},
        {"address-c-step", "series"},
        {"keep-going", "series"},
        {"plan", "series"},
        {"channels", "check"},
    };
    for (const Case& k : cases) {
        const OptionRow* row = nullptr;
        for (const OptionRow& r : option_rows())
            if (std::string(r.name) == k.option) row = &r;
        ASSERT_NE(row, nullptr) << k.option;
        std::string taken;
        for (const Command& c : commands())
            if (goes_with(*row, c.name)) taken += (taken.empty() ? "" : " ") + std::string(c.name);
        EXPECT_EQ(taken, k.commands) << k.option;
    }
}

// Names, letters and the commands they go with: a slip in a row shows as a
// second option of one name or one that goes with no command there is.
TEST(OptionTable, RowsAreWellFormed) {
    std::set<std::string> names;
    std::set<char> letters;
    for (const OptionRow& r : option_rows()) {
        EXPECT_TRUE(names.insert(r.name).second) << r.name << " has two rows";
        if (r.letter) {
            EXPECT_TRUE(letters.insert(r.letter).second) << r.name << ": -" << r.letter << " twice";
        }
        EXPECT_NE(r.set, nullptr) << r.name;
        if (!r.commands) continue;
        std::string list = r.commands;
        for (std::size_t at = 0; at <= list.size();) {
            const std::size_t blank = std::min(list.find(' ', at), list.size());
            EXPECT_NE(find_command(list.substr(at, blank - at)), nullptr)
                << r.name << " goes with '" << list.substr(at, blank - at) << "', no command";
            at = blank + 1;
        }
    }
    EXPECT_NE(option_rows().front().help, nullptr) << "the first row has no row before to be listed with";
}

// Every option's value reaches the field its row names.
TEST(OptionTable, EachValueReachesItsField) {
    struct Case {
        std::vector<std::string> words;
        bool (*holds)(const Options&);
    };
    const Case cases[] = {
        {{"-f", "image", "x"}, [](const Options& o) { return o.force; }},
        {{"-n", "write", "x"}, [](const Options& o) { return o.dry_run; }},
        {{"--no-backup", "write", "x"}, [](const Options& o) { return o.no_backup; }},
        {{"--unlock", "show"}, [](const Options& o) { return o.unlock; }},
        {{"-q", "ports"}, [](const Options& o) { return o.quiet; }},
        {{"--format=raw-le", "show", "x"}, [](const Options& o) { return o.format == FileFormat::raw_le; }},
        {{"--from", "a", "image", "x"}, [](const Options& o) { return o.from == "a"; }},
        {{"--address-a", "8", "image", "x"}, [](const Options& o) { return o.image.address[0] == "8"; }},
        {{"--address-b", "16", "image", "x"}, [](const Options& o) { return o.image.address[1] == "16"; }},
        {{"--address-c", "24", "image", "x"}, [](const Options& o) { return o.image.address[2] == "24"; }},
        {{"--address-d", "32", "image", "x"}, [](const Options& o) { return o.image.address[3] == "32"; }},
        {{"--baud", "512", "image", "x"}, [](const Options& o) { return o.image.baud == "512"; }},
        {{"--antenna", "1", "image", "x"}, [](const Options& o) { return o.image.antenna == "1"; }},
        {{"--polarity", "negative", "image", "x"}, [](const Options& o) { return o.image.polarity == "negative"; }},
        {{"--language", "latin", "image", "x"}, [](const Options& o) { return o.image.language == "latin"; }},
        {{"--frequency", "439.9875", "image", "x"}, [](const Options& o) { return o.image.frequency == "439.9875"; }},
        {{"--message", "A|B", "image", "x"}, [](const Options& o) { return o.image.message == "A|B"; }},
        {{"--address-a-step", "2", "series"}, [](const Options& o) { return o.series.step[0] == "2"; }},
        {{"--address-b-step", "3", "series"}, [](const Options& o) { return o.series.step[1] == "3"; }},
        {{"--address-c-step", "4", "series"}, [](const Options& o) { return o.series.step[2] == "4"; }},
        {{"--address-d-step", "5", "series"}, [](const Options& o) { return o.series.step[3] == "5"; }},
        {{"--count", "6", "series"}, [](const Options& o) { return o.series.count == "6"; }},
        {{"--until", "64", "series"}, [](const Options& o) { return o.series.until == "64"; }},
        {{"--log", "l", "series"}, [](const Options& o) { return o.series.log == "l"; }},
        {{"--resume", "r", "series"}, [](const Options& o) { return o.series.resume == "r"; }},
        {{"--keep-going", "series"}, [](const Options& o) { return o.series.keep_going; }},
    };
    for (const Case& k : cases) {
        Options o;
        const auto why = parse(k.words, o);
        EXPECT_FALSE(why) << k.words[0] << ": " << *why;
        EXPECT_TRUE(k.holds(o)) << k.words[0];
    }
    Options help, version;
    EXPECT_FALSE(parse({"-h"}, help));
    EXPECT_TRUE(help.help);
    EXPECT_FALSE(parse({"--version"}, version));
    EXPECT_TRUE(version.version);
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
