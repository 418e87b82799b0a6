// Makes doc/settings.md's settings table, the manual page's list of adapters and
// the adapter names in the recorded start-up refusals from the program's
// rows, so that a new adapter or setting is documented and recorded by
// `make docs`. Links the shipped adapters only.
//   vxprog_docs SOURCE_DIR          rewrites the files
//   vxprog_docs --check SOURCE_DIR  says which is stale, status 1
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

bool man_page(std::string& text) {
    return between(text, ".\\\" Made from the program's rows by `make docs`:\n", ".\\\" (end of the made list)\n",
                   man_adapters());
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
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != (check ? 3 : 2)) {
        std::fprintf(stderr, "usage: vxprog_docs [--check] SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[argc - 1];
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
            status = 1;
            continue;
        }
        std::ofstream(path) << made;
        std::printf("made %s\n", path.c_str());
    }
    return status;
}
