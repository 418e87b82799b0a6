#include "app/cli/csv.h"

namespace vx::cli {

std::string csv_line(const std::vector<std::string>& fields, char separator) {
    const char special[] = {separator, '"', '\r', '\n', '\0'};
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) line += separator;
        const std::string& f = fields[k];
        if (f.find_first_of(special) == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
    }
    return line + "\r\n";
}

bool parse_csv(std::string_view text, char separator, std::vector<CsvRecord>& records, std::size_t& bad_line) {
    records.clear();
    CsvRecord record;
    record.line = 1;
    record.fields.emplace_back();
    std::size_t line = 1;
    // A field is open (nothing yet), plain, quoted, or closed by its quote.
    enum { open, plain, quoted, closed } state = open;
    const auto end_record = [&] {
        records.push_back(std::move(record));
        record = CsvRecord{};
        record.line = line;
        record.fields.emplace_back();
        state = open;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (state == quoted) {
            if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                record.fields.back() += '"';
                ++at;
            } else if (c == '"') {
                state = closed;
            } else {
                if (c == '\n') ++line;
                record.fields.back() += c;
            }
            continue;
        }
        if (c == separator) {
            record.fields.emplace_back();
            state = open;
        } else if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
            if (c == '\r') ++at;
            ++line;
            end_record();
        } else if (c == '"' && state == open) {
            state = quoted;
        } else if (c == '"' || c == '\r' || state == closed) {
            bad_line = record.line;
            return false;
        } else {
            record.fields.back() += c;
            state = plain;
        }
    }
    if (state == quoted) {
        bad_line = record.line;
        return false;
    }
    if (record.fields.size() > 1 || !record.fields[0].empty() || state == closed) {
        record.ended = false;
        records.push_back(std::move(record));
    }
    return true;
}

}  // namespace vx::cli
