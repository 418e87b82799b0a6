#include "app/cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/cli/commands.h"
#include "app/cli/option_table.h"
#include "app/cli/show.h"
#include "app/cli/status.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

// The getopt value of a row: its letter, or a number past every letter.
int value_of(std::size_t row) {
    const OptionRow& r = option_rows()[row];
    return r.letter ? r.letter : 1000 + static_cast<int>(row);
}

const OptionRow* row_of(int value) {
    for (std::size_t k = 0; k < option_rows().size(); ++k)
        if (value_of(k) == value) return &option_rows()[k];
    return nullptr;
}

struct GetoptTables {
    std::vector<option> longs;
    std::string letters = ":";  // ':' first: a missing argument is told apart from an unknown option
};

GetoptTables getopt_tables() {
    GetoptTables t;
    for (std::size_t k = 0; k < option_rows().size(); ++k) {
        const OptionRow& r = option_rows()[k];
        t.longs.push_back({r.name, r.argument ? required_argument : no_argument, nullptr, value_of(k)});
        if (r.letter) t.letters += std::string(1, r.letter) + (r.argument ? ":" : "");
    }
    t.longs.push_back({nullptr, 0, nullptr, 0});
    return t;
}

// The long options that the name typed is the start of, or the one it
// names whole.
std::vector<const OptionRow*> long_matches(const std::string& typed) {
    std::vector<const OptionRow*> found;
    for (const OptionRow& r : option_rows()) {
        if (typed == r.name) return {&r};
        if (std::string(r.name).rfind(typed, 0) == 0) found.push_back(&r);
    }
    return found;
}

// "--name" of "--name=value", spelt out in full when it is a prefix of one
// long option only.
std::string long_name(const std::string& arg) {
    const std::string typed = arg.substr(2, arg.find('=') - 2);
    const std::vector<const OptionRow*> found = long_matches(typed);
    return "--" + (found.size() == 1 ? std::string(found[0]->name) : typed);
}

// Worded as GNU getopt words them.
std::string getopt_error(int c, const std::string& arg) {
    if (c == ':') {
        if (arg.rfind("--", 0) == 0) return "option '" + platform::shown_value(long_name(arg)) + "' requires an argument";
        return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
    }
    if (arg.rfind("--", 0) == 0) {
        const std::vector<const OptionRow*> found = long_matches(arg.substr(2, arg.find('=') - 2));
        if (found.size() > 1) {
            std::string text = "option '" + arg + "' is ambiguous; possibilities:";
            for (const OptionRow* r : found) text += std::string(" '--") + r->name + "'";
            return text;
        }
        if (optopt != 0 && arg.find('=') != std::string::npos)
            return "option '" + platform::shown_value(long_name(arg)) + "' doesn't allow an argument";
        return "unrecognized option '" + platform::shown_value(arg) + "'";
    }
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

// One getopt scan of argv[1..argc): the options go into o and seen, and
// the first operand's index is returned. up_to_operand stops at the first
// operand, as POSIX has it; otherwise getopt's own way (GNU's permutes
// and stops at the first operand only under POSIXLY_CORRECT). A value an
// option refuses goes into refused, the first only, and the scan goes on:
// --help and --version answer whatever the values are.
std::optional<std::string> scan(int argc, char** argv, bool up_to_operand, Options& o,
                                std::vector<const OptionRow*>& seen, int& first_operand,
                                std::optional<std::string>& refused) {
    GetoptTables tables = getopt_tables();
    if (up_to_operand) tables.letters.insert(0, "+");
    optind = 0;  // 0, not 1: glibc then also forgets a scan that a parse before left midway
    opterr = 0;
    for (;;) {
        int index = 0;
        const int c = getopt_long(argc, argv, tables.letters.c_str(), tables.longs.data(), &index);
        if (c == -1) break;
        const OptionRow* row = c == ':' || c == '?' ? nullptr : row_of(c);
        if (!row) return refused ? *refused : getopt_error(c, argv[optind - 1]);
        if (auto why = row->set(o, optarg)) {
            if (!refused) refused = why;
            continue;
        }
        seen.push_back(row);
    }
    first_operand = optind;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_options(int argc, char** argv, Options& o) {
    std::vector<const OptionRow*> seen;
    // The options before the command, then the command's own after it
    // (and, but under POSIXLY_CORRECT, after its FILE too).
    int command_at = argc;
    std::optional<std::string> refused;
    if (auto why = scan(argc, argv, true, o, seen, command_at, refused)) return why;
    std::vector<std::string> words;
    if (command_at < argc) {
        // Named before its options are read, so that a refusal of one
        // knows whose it is.
        o.command = argv[command_at];
        int operand = 0;
        if (auto why = scan(argc - command_at, argv + command_at, false, o, seen, operand, refused)) return why;
        words.push_back(argv[command_at]);
        words.insert(words.end(), argv + command_at + operand, argv + argc);
    }
    if (o.help || o.version) return std::nullopt;
    if (refused) return refused;
    if (words.empty()) {
        const auto screen = [](const OptionRow* r) { return r->without_command; };
        if (seen.empty() || std::none_of(seen.begin(), seen.end(), screen)) return std::string("no command given");
        for (const OptionRow* row : seen)
            if (!screen(row)) return "--" + std::string(row->name) + " does not go with the full screen";
        return std::nullopt;
    }
    o.command = words[0];
    const Command* command = find_command(o.command);
    if (!command) return "unknown command '" + platform::shown_value(o.command) + "'";
    const std::size_t most = command->file == FileArgument::none ? 1 : 2;
    if (words.size() > most) return "too many arguments for " + o.command + ": '" + platform::shown_value(words[most], 4096) + "'";
    if (words.size() == 2) o.file = words[1];
    if (command->file == FileArgument::needed && o.file.empty())
        return o.command + " needs a FILE (- for " + command->dash + ")";
    for (const OptionRow* row : seen)
        if (row->missing)
            if (auto why = row->missing()) return "--" + std::string(row->name) + ": " + *why;
    for (const OptionRow* row : seen)
        if (!goes_with(*row, o.command)) return "--" + std::string(row->name) + " does not go with " + o.command;
    return std::nullopt;
}

bool asks_for_json(int argc, char** argv) {
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--") break;
        if (arg.rfind("--", 0) != 0) continue;
        const std::vector<const OptionRow*> found = long_matches(arg.substr(2, arg.find('=') - 2));
        if (found.size() == 1 && std::string_view(found[0]->name) == "json") return true;
    }
    return false;
}

namespace {

// The usage fits a terminal of 80 columns, with the last one free.
constexpr std::size_t usage_width = 79;

// Text of lines separated by '\n', the first where the line stands, the
// others from that column on; a line too long for the usage's width goes
// on in the next at the same column.
std::string indented(const char* text, std::size_t column) {
    std::string out;
    bool first = true;
    const auto put = [&](std::string_view piece) {
        if (!first) out.append(column, ' ');
        out.append(piece).append("\n");
        first = false;
    };
    for (const char* line = text; *line;) {
        const char* end = std::strchr(line, '\n');
        if (!end) end = line + std::strlen(line);
        std::string_view rest(line, static_cast<std::size_t>(end - line));
        while (column + rest.size() > usage_width) {
            const std::size_t blank = rest.rfind(' ', usage_width - column);
            if (blank == std::string_view::npos || blank == 0) break;
            put(rest.substr(0, blank));
            rest.remove_prefix(blank + 1);
        }
        put(rest);
        line = *end ? end + 1 : end;
    }
    return out;
}

struct Heading {
    const char* text;
    std::size_t column;  // where the texts of its options begin
};

// By OptionGroup.
const Heading headings[] = {
    {"Options:", 19},
    {"Values for image (each checked as the screen's editor checks it):", 35},
    {"A series (the values above make its template; -f writes a pager that holds\n"
     "another pager's address of the series):",
     35},
};

// The usage's lines of one option: its names, then its text from the
// heading's column on (three blanks after names that reach it).
std::string option_lines(const OptionRow& r, std::size_t column) {
    std::string line = "  ";
    if (r.shown) {
        line += std::string("    ") + r.shown;
    } else {
        line += r.letter ? std::string("-") + r.letter + ", --" + r.name : std::string("    --") + r.name;
        if (r.argument) line += std::string(" ") + r.argument;
    }
    if (!*r.help) return line + "\n";
    // Names that reach the text's column have the text on the next line.
    line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : "\n" + std::string(column, ' ');
    return line + indented(r.help, column);
}

// The statuses, each meaning wrapped to the width of the usage.
std::string status_text() {
    constexpr std::size_t column = 6, width = usage_width;
    std::string text;
    for (const StatusRow& r : status_rows()) {
        std::string line = "  " + std::to_string(r.status);
        line.append(column - line.size(), ' ');
        std::string word;
        for (const char* c = r.meaning;; ++c) {
            if (*c && *c != ' ') {
                word += *c;
                continue;
            }
            if (line.size() + 1 + word.size() > width && line.size() > column) {
                text += line + "\n";
                line.assign(column, ' ');
            }
            line += (line.size() > column ? " " : "") + word;
            word.clear();
            if (!*c) break;
        }
        text += line + "\n";
    }
    return text;
}

std::string option_text() {
    std::string text;
    for (std::size_t g = 0; g < std::size(headings); ++g) {
        text += std::string("\n") + headings[g].text + "\n";
        for (const OptionRow& r : option_rows()) {
            if (static_cast<std::size_t>(r.group) != g || !r.help) continue;
            if (r.missing && r.missing()) continue;
            text += option_lines(r, headings[g].column);
        }
    }
    return text;
}

}  // namespace

std::string usage_text() {
    const std::string name(platform::program_name);
    std::string text = "Usage: " + name + "                      the full-screen programmer\n"
                       "       " + name + " -p NAME[:SETTING=VALUE,...]   the same, on that adapter\n"
                       "       " + name + " [OPTION]... COMMAND [OPTION]... [FILE]\n"
                       "\n"
                       "Reads, writes, checks and builds the EEPROM of a pager on the ID writer.\n"
                       "\n"
                       "Commands:\n";
    for (const Command& c : commands()) {
        std::string call = c.name;
        if (c.file == FileArgument::needed) call += " FILE";
        if (c.file == FileArgument::optional) call += " [FILE]";
        char head[32];
        std::snprintf(head, sizeof head, "  %-14s ", call.c_str());
        text += head + indented(c.help, 17);
    }
    return text + option_text() +
           "\n"
           "The adapter and its settings come from -p, or from the environment\n"
           "(VXPROG_ADAPTER and the others; see " + name + "(1)).\n"
           "\n"
           "Exit status:\n" + status_text();
}

}  // namespace vx::cli
