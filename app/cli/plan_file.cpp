#include "app/cli/plan_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "app/cli/csv.h"
#include "image/file.h"
#include "platform/fd.h"
#include "platform/voice.h"

namespace vx::cli {
namespace {

enum Column { position, address_a, address_b, address_c, address_d, baud, antenna, polarity, language, frequency,
              message, columns };
const char* const names[columns] = {"position", "address_a", "address_b", "address_c", "address_d", "baud",
                                    "antenna",  "polarity",  "language",  "frequency", "message"};

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A spreadsheet of a comma-decimal locale writes 439,9875.
std::string decimal_point(std::string s) {
    if (s.find(',') == s.rfind(',') && s.find('.') == std::string::npos)
        for (char& c : s)
            if (c == ',') c = '.';
    return s;
}

// The separator is the one of ',' and ';' that the header line holds.
std::optional<char> separator_of(const std::string& text, std::size_t header_end) {
    bool comma = false, semicolon = false, quoted = false;
    for (std::size_t at = 0; at < header_end; ++at) {
        const char c = text[at];
        if (c == '"') quoted = !quoted;
        if (!quoted) {
            comma = comma || c == ',';
            semicolon = semicolon || c == ';';
        }
    }
    if (comma && semicolon) return std::nullopt;
    return semicolon ? ';' : ',';
}

std::string too_large(const std::string& path) {
    return "--plan " + image::shown_path(path) + ": the file is larger than " + std::to_string(plan_limit >> 20) +
           " MiB, more than a plan of a shop's pagers holds; check that --plan names the plan's CSV file";
}

}  // namespace

std::string plan_columns() {
    std::string list;
    for (const char* n : names) list += (list.empty() ? "" : ", ") + std::string(n);
    return list;
}

std::optional<std::string> read_plan(const std::string& path, PlanFile& plan) {
    const std::string at = "--plan " + image::shown_path(path) + ": ";
    const char* kind = nullptr;
    const platform::Fd fd = image::open_regular_file(path, kind);
    if (kind) return at + "it is " + kind + ", not a plan file; check that --plan names the plan's CSV file";
    if (!fd) return at + "cannot open it: " + std::strerror(errno);
    std::string text;
    unsigned char buffer[65536];
    for (std::size_t got = sizeof buffer; got == sizeof buffer;) {
        if (!image::read_up_to(fd.get(), buffer, sizeof buffer, got)) return at + "cannot read it: " + std::strerror(errno);
        text.append(reinterpret_cast<const char*>(buffer), got);
        if (text.size() > plan_limit) return too_large(path);
    }
    return parse_plan(path, text, plan);
}

std::optional<std::string> parse_plan(const std::string& path, const std::string& file, PlanFile& plan) {
    plan = PlanFile{};
    plan.path = path;
    if (file.size() > plan_limit) return too_large(path);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < file.size(); at += 1u << 20) {
        const std::size_t n = std::min<std::size_t>(file.size() - at, 1u << 20);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(file.data() + at), static_cast<uInt>(n));
    }
    plan.crc = static_cast<std::uint32_t>(crc);
    const std::string at = "--plan " + image::shown_path(path) + ": ";
    const std::string text = file.rfind("\xEF\xBB\xBF", 0) == 0 ? file.substr(3) : file;
    const auto separator = separator_of(text, std::min(text.find('\n'), text.size()));
    if (!separator) return at + "line 1 holds both ',' and ';'; give the columns' names with one separator between them";
    std::vector<CsvRecord> records;
    std::size_t bad = 0;
    if (!parse_csv(text, *separator, records, bad))
        return at + "line " + std::to_string(bad) + " is not CSV (a quote inside a field that does not begin with "
               "one, text after a closing quote, or a quote never closed)";
    if (records.empty()) return at + "the file is empty; its first line names the columns: " + plan_columns();

    const CsvRecord& head = records[0];
    int column_of[columns];
    std::vector<int> field_column;
    std::fill(std::begin(column_of), std::end(column_of), -1);
    for (std::size_t f = 0; f < head.fields.size(); ++f) {
        std::string name = trimmed(head.fields[f]);
        bool shared = false;
        const std::size_t mark = std::strlen(shared_mark);
        if (name.size() > mark && name.compare(name.size() - mark, mark, shared_mark) == 0) {
            name.resize(name.size() - mark);
            shared = true;
        }
        if (name.empty())
            return at + "line 1: column " + std::to_string(f + 1) + " has no name" +
                   (f + 1 == head.fields.size() ? " (the line ends with a separator)" : "") + "; the columns are " +
                   plan_columns();
        int c = 0;
        while (c < columns && name != names[c]) ++c;
        if (c == columns)
            return at + "line 1: unknown column '" + platform::shown_value(trimmed(head.fields[f])) +
                   "'; the columns are " + plan_columns() + " (an address column of B to D may end with \"" + shared_mark + "\")";
        if (shared && (c < address_b || c > address_d))
            return at + "line 1: column '" + trimmed(head.fields[f]) + "': only address_b to address_d can be shared" +
                   (c == address_a ? "; address A is each pager's own" : "");
        if (column_of[c] >= 0) return at + "line 1: the column " + names[c] + " is given twice";
        column_of[c] = static_cast<int>(f);
        field_column.push_back(c);
        if (c >= address_a && c <= address_d) {
            plan.has[c - address_a] = true;
            plan.shared[c - address_a] = shared;
        }
    }
    if (column_of[address_a] < 0) return at + "line 1 names no column address_a: each pager needs its own address A";

    std::size_t blank_line = 0;  // the first blank row's line
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        bool blank = true;
        for (const std::string& f : record.fields) blank = blank && trimmed(f).empty();
        // The rows of separators alone that spreadsheets leave at the end;
        // one between pagers is more likely a row lost than a row meant.
        if (blank) {
            if (!blank_line) blank_line = record.line;
            continue;
        }
        const std::string line = "line " + std::to_string(record.line);
        if (blank_line)
            return at + "line " + std::to_string(blank_line) + " is blank, and a pager follows it on " + line +
                   ": blank rows go at the end only; remove it, or give it its pager";
        if (record.fields.size() != head.fields.size())
            return at + line + " has " + std::to_string(record.fields.size()) + " fields, the header " +
                   std::to_string(head.fields.size()) +
                   (*separator == ',' ? " (a decimal comma needs the field in quotes, or ';' between the fields)" : "");
        PlanRow row;
        row.line = record.line;
        for (std::size_t f = 0; f < record.fields.size(); ++f) {
            const int c = field_column[f];
            const std::string cell = c == message ? record.fields[f] : trimmed(record.fields[f]);
            if (cell.empty()) continue;
            ImageValues& v = row.values;
            switch (c) {
            case position:
                if (cell != std::to_string(plan.rows.size() + 1))
                    return at + line + ": position " + platform::shown_value(cell) + ", where this row is pager " +
                           std::to_string(plan.rows.size() + 1) + "; the rows go in the order of the series";
                break;
            case address_a: case address_b: case address_c: case address_d: v.address[c - address_a] = cell; break;
            case baud: v.baud = cell; break;
            case antenna: v.antenna = cell; break;
            case polarity: v.polarity = cell; break;
            case language: v.language = cell; break;
            case frequency: v.frequency = decimal_point(cell); break;
            case message: v.message = cell; break;
            }
        }
        if (!row.values.address[0]) return at + line + " gives no address_a: each pager needs its own address A";
        plan.rows.push_back(std::move(row));
    }
    if (plan.rows.empty()) return at + "the file holds no pager, only its header";
    return std::nullopt;
}

}  // namespace vx::cli
