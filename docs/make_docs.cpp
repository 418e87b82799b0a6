// Makes the README's settings table and the manual page's list of adapters
// from the program's rows, so that a new adapter or setting is documented
// by `make docs`. Links the shipped adapters only.
//   vxprog_docs SOURCE_DIR          rewrites README.md and man/vxprog.1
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

struct Part {
    const char* file;
    const char* begin;  // the marker lines around the made text
    const char* end;
    std::string text;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != (check ? 3 : 2)) {
        std::fprintf(stderr, "usage: vxprog_docs [--check] SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[argc - 1];
    const std::vector<Part> parts{
        {"README.md", "<!-- Made from the program's rows by `make docs`: -->\n", "<!-- (end of the made table) -->\n",
         readme_table()},
        {"man/vxprog.1", ".\\\" Made from the program's rows by `make docs`:\n", ".\\\" (end of the made list)\n",
         man_adapters()},
    };
    int status = 0;
    for (const Part& part : parts) {
        const std::string path = root + "/" + part.file;
        std::string text = read_file(path);
        const std::size_t begin = text.find(part.begin);
        const std::size_t end = begin == std::string::npos ? begin : text.find(part.end, begin);
        if (end == std::string::npos) {
            std::fprintf(stderr, "%s: no lines \"%s\" and \"%s\" around the made text\n", path.c_str(),
                         part.begin, part.end);
            return 2;
        }
        const std::size_t from = begin + std::string(part.begin).size();
        if (text.compare(from, end - from, part.text) == 0) continue;
        if (check) {
            std::fprintf(stderr, "%s is stale: run make docs\n", path.c_str());
            status = 1;
            continue;
        }
        text.replace(from, end - from, part.text);
        std::ofstream(path) << text;
        std::printf("made %s\n", path.c_str());
    }
    return status;
}
