// Makes doc/settings.md's settings table, the manual page's synopsis, its
// lists of commands, options and adapters, and the adapter names in the
// recorded start-up refusals from the program's rows, so that a new adapter,
// setting, command or option is documented and recorded by `make docs`.
// Links the shipped adapters only.
//   vxprog_docs SOURCE_DIR          rewrites the files
//   vxprog_docs --check SOURCE_DIR  says which is stale, status 1
//   vxprog_docs --warn SOURCE_DIR   says which is stale, status 0 (the build's own look)
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cli/option_table.h"
#include "app/program_settings.h"

namespace {

using vx::app::SettingRef;

// Who reads a variable of the rows: "parport only: ", "ftdi and gpio: ".
std::string readers(const std::vector<SettingRef>& refs, const SettingRef& first) {
    std::vector<std::string> names;
    for (const SettingRef& ref : refs)
        if (ref.place == first.place && ref.row) names.push_back(ref.row->name);
    if (names.empty()) return "";
    if (names.size() == 1) return names[0] + " only: ";
    std::string text;
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    return text + ": ";
}

// The default of a variable; where its rows differ, each named.
std::string default_of(const std::vector<SettingRef>& refs, const SettingRef& first) {
    std::vector<const SettingRef*> same;
    for (const SettingRef& ref : refs)
        if (ref.place == first.place) same.push_back(&ref);
    bool differ = false;
    for (const SettingRef* ref : same) differ = differ || std::string(ref->setting->default_text) != first.setting->default_text;
    if (!differ) return first.setting->default_text;
    std::string text;
    for (const SettingRef* ref : same)
        text += (text.empty() ? "" : "; ") + std::string(ref->row->name) + ": " + ref->setting->default_text;
    return text;
}

std::string readme_table() {
    const std::vector<SettingRef> refs = vx::app::all_settings();
    std::string text = "| Variable | Meaning | Default |\n|---|---|---|\n";
    std::size_t next = 0;
    for (const SettingRef& ref : refs) {
        if (ref.place != next) continue;
        ++next;
        std::string meaning;
        if (std::string(ref.setting->name) == "VXPROG_ADAPTER") {
            for (const vx::platform::AdapterRow* row : vx::platform::adapter_rows())
                meaning += (meaning.empty() ? "`" : "; `") + std::string(row->name) + "`: " + row->description;
        } else {
            meaning = readers(refs, ref) + ref.setting->meaning;
        }
        text += std::string("| `") + ref.setting->name + "` | " + meaning + " | " + default_of(refs, ref) + " |\n";
    }
    return text;
}

std::string troff(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

std::string man_adapters() {
    std::string text;
    const auto& rows = vx::platform::adapter_rows();
    for (std::size_t k = 0; k < rows.size(); ++k)
        text += std::string("\\fB") + rows[k]->name + "\\fR: " + troff(rows[k]->description) +
                (k + 1 == rows.size() ? ".\n" : ";\n");
    return text;
}

// A value as the manual page names it: "FILE" as "file", '-' escaped.
std::string man_argument(const char* argument) {
    std::string text;
    for (char c : std::string(argument)) text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return troff(text);
}

// "\fB\-f\fR, \fB\-\-force\fR", "\fB\-\-from\fR \fIfile\fR".
std::string man_option(const vx::cli::OptionRow& row) {
    std::string text;
    if (row.letter) text += std::string("\\fB\\-") + row.letter + "\\fR, ";
    text += "\\fB\\-\\-" + troff(row.name) + "\\fR";
    if (row.argument) text += " \\fI" + man_argument(row.argument) + "\\fR";
    return text;
}

// One tagged paragraph of a made list: the tag made from the rows, its text
// written by hand and kept by the name that the tag starts with; a new row
// gets the text of its usage until someone writes it.
struct Entry {
    std::string name, tag, first_text;
};

// The name a tag of the page starts with: a command's ("read") or the first
// long option's ("force" of "\-f, \-\-force").
std::string name_of(const std::string& tag) {
    std::string name;
    std::size_t at = tag.find("\\-\\-");
    if (at != std::string::npos) {
        for (at += 4; at < tag.size();) {
            if (tag.compare(at, 2, "\\-") == 0) {
                name += '-';
                at += 2;
            } else if (std::isalnum(static_cast<unsigned char>(tag[at]))) {
                name += tag[at++];
            } else {
                break;
            }
        }
        return name;
    }
    std::istringstream words(tag);
    std::string macro;
    words >> macro >> name;
    return name;
}

std::string remade_list(const std::string& old, const std::vector<Entry>& entries) {
    std::map<std::string, std::string> texts;
    for (std::size_t at = old.find(".TP\n"); at != std::string::npos;) {
        const std::size_t tag = at + 4, text = old.find('\n', tag) + 1, next = old.find(".TP\n", text);
        texts[name_of(old.substr(tag, text - 1 - tag))] = old.substr(text, next == std::string::npos ? next : next - text);
        at = next;
    }
    std::string made;
    for (const Entry& e : entries) {
        const auto kept = texts.find(e.name);
        // "\\&" keeps a first '.' or '\'' of a usage text from being read as a request.
        const std::string first = troff(e.first_text);
        const bool request = !first.empty() && (first[0] == '.' || first[0] == '\'');
        made += ".TP\n" + e.tag + "\n" + (kept != texts.end() ? kept->second : (request ? "\\&" : "") + first + "\n");
    }
    return made;
}

// One line of usage text: the lines of a row's help, joined.
std::string one_line(const char* help) {
    std::string text = help ? help : "";
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

std::string man_commands(const std::string& old) {
    std::vector<Entry> entries;
    for (const vx::cli::Command& c : vx::cli::commands()) {
        std::string tag = c.file == vx::cli::FileArgument::needed     ? std::string(".BI ") + c.name + " \" file\""
                          : c.file == vx::cli::FileArgument::optional ? std::string(".BR ") + c.name + " \" [\\fIfile\\fR]\""
                                                                      : std::string(".B ") + c.name;
        entries.push_back({c.name, tag, one_line(c.help)});
    }
    return remade_list(old, entries);
}

// The options of some groups, one entry each, a row joined in the manual
// under the entry of the row before.
std::string man_options(const std::string& old, std::vector<vx::cli::OptionGroup> groups) {
    std::vector<Entry> entries;
    // Group by group, as --help lists them, whatever the rows' order.
    for (const vx::cli::OptionGroup group : groups)
        for (const vx::cli::OptionRow& r : vx::cli::option_rows()) {
            if (r.group != group) continue;
            if (r.joined_in_manual && !entries.empty()) {
                entries.back().tag += ", " + man_option(r);
                continue;
            }
            entries.push_back({r.name, man_option(r), one_line(r.help)});
        }
    return remade_list(old, entries);
}

// Every command, and a line for each option it cannot go without.
std::string man_synopsis() {
    // The full screen on the adapter an option names.
    std::string text;
    for (const vx::cli::OptionRow& r : vx::cli::option_rows())
        if (r.without_command)
            text += std::string(text.empty() ? "" : ".br\n") + ".B vxprog\n\\fB\\-" + r.letter + "\\fR \\fI" +
                    man_argument(r.argument) + "\\fR\n";
    for (const vx::cli::Command& c : vx::cli::commands()) {
        bool takes_options = false;
        for (const vx::cli::OptionRow& r : vx::cli::option_rows())
            takes_options = takes_options || (r.commands && goes_with(r, c.name));
        std::vector<std::string> needs;
        for (const vx::cli::OptionRow& r : vx::cli::option_rows())
            if (c.needs && vx::cli::listed(c.needs, r.name)) needs.push_back(man_option(r));
        if (needs.empty()) needs.push_back("");
        for (const std::string& need : needs) {
            text += std::string(text.empty() ? "" : ".br\n") + ".B vxprog\n" + (takes_options ? ".RI [ option ...]\n" : "") +
                    ".B " + c.name + "\n";
            if (!need.empty()) text += need + "\n";
            if (c.file == vx::cli::FileArgument::needed) text += ".I file\n";
            if (c.file == vx::cli::FileArgument::optional) text += ".RI [ file ]\n";
        }
    }
    return text;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A file of the tree with the text made from the rows in place; false when
// the file has no place for it.
struct Part {
    const char* file;
    bool (*remake)(std::string& text);
};

// The made text between two marker lines.
bool between(std::string& text, const std::string& begin, const std::string& end, const std::string& made) {
    const std::size_t at = text.find(begin);
    const std::size_t to = at == std::string::npos ? at : text.find(end, at);
    if (to == std::string::npos) {
        std::fprintf(stderr, "no lines \"%s\" and \"%s\" around the made text\n", begin.c_str(), end.c_str());
        return false;
    }
    const std::size_t from = at + begin.size();
    text.replace(from, to - from, made);
    return true;
}

bool readme(std::string& text) {
    return between(text, "<!-- Made from the program's rows by `make docs`: -->\n", "<!-- (end of the made table) -->\n",
                   readme_table());
}

// The text between two marker lines, made again from what it was.
bool remade_between(std::string& text, const std::string& begin, const std::string& end,
                    std::string (*remake)(const std::string& old)) {
    const std::size_t at = text.find(begin), to = at == std::string::npos ? at : text.find(end, at);
    const std::string old = to == std::string::npos ? "" : text.substr(at + begin.size(), to - at - begin.size());
    return between(text, begin, end, remake(old));
}

bool man_page(std::string& text) {
    using vx::cli::OptionGroup;
    const std::string made = ".\\\" Made from the program's rows by `make docs`", end = ".\\\" (end of the made ";
    return between(text, made + ":\n", end + "list)\n", man_adapters()) &&
           between(text, made + ", the synopsis:\n", end + "synopsis)\n", man_synopsis()) &&
           remade_between(text, made + ", the commands:\n", end + "commands)\n", man_commands) &&
           remade_between(text, made + ", the options:\n", end + "options)\n",
                          [](const std::string& old) {
                              return man_options(old, {OptionGroup::general, OptionGroup::image_values});
                          }) &&
           remade_between(text, made + ", the options of a series:\n", end + "options of a series)\n",
                          [](const std::string& old) { return man_options(old, {OptionGroup::series}); });
}

// The recorded refusals of a bad VXPROG_ADAPTER end in the names of the rows.
bool golden_refusals(std::string& text) {
    const std::string head = "vxprog: VXPROG_ADAPTER=", valid = " is not valid: ";
    bool found = false;
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        const std::size_t names = text.find(valid, at), end = text.find('\n', at);
        if (names == std::string::npos || names > end) continue;
        text.replace(names + valid.size(), end - names - valid.size(), vx::app::adapter_names());
        found = true;
    }
    if (!found) std::fprintf(stderr, "no refusal of a bad VXPROG_ADAPTER\n");
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const bool warn = argc == 3 && std::string(argv[1]) == "--warn";
    const bool check = warn || (argc == 3 && std::string(argv[1]) == "--check");
    if (argc != (check ? 3 : 2)) {
        std::fprintf(stderr, "usage: vxprog_docs [--check | --warn] SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[argc - 1];
    // The docs are made from the rows of the whole program: a build that left
    // an adapter out would drop its rows from them.
    if (*VXPROG_LEFT_OUT_ADAPTERS) {
        if (warn) return 0;
        std::fprintf(stderr, "this build leaves out %s: the docs are made and checked by a build with every adapter\n",
                     VXPROG_LEFT_OUT_ADAPTERS);
        return check ? 77 : 2;
    }
    const Part parts[]{
        {"doc/settings.md", readme},
        {"man/vxprog.1", man_page},
        {"tests/data/golden/start_refusals.txt", golden_refusals},
    };
    int status = 0;
    for (const Part& part : parts) {
        const std::string path = root + "/" + part.file;
        const std::string text = read_file(path);
        std::string made = text;
        if (!part.remake(made)) {
            std::fprintf(stderr, "%s: the made text has no place in it\n", path.c_str());
            return 2;
        }
        if (made == text) continue;
        if (check) {
            std::fprintf(stderr, "%s is stale: run make docs\n", path.c_str());
            status = warn ? 0 : 1;
            continue;
        }
        std::ofstream(path) << made;
        std::printf("made %s\n", path.c_str());
    }
    return status;
}
