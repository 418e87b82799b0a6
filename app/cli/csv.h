// CSV as the series reads and writes it: RFC 4180 fields (quoted when they
// hold the separator, a quote or a line end; a quote inside doubled), and
// records ended by CRLF or a lone LF, as spreadsheets write them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vx::cli {

struct CsvRecord {
    std::size_t line = 0;  // the line it begins on, from 1
    std::vector<std::string> fields;
    bool ended = true;     // false: the text ended inside it, with no line end
};

// One record, its CRLF included.
std::string csv_line(const std::vector<std::string>& fields, char separator = ',');
// Every record of text. False when a record is not CSV (a quote inside an
// unquoted field, text after a closing quote, a quote never closed): bad_line
// is then the line where that record begins.
bool parse_csv(std::string_view text, char separator, std::vector<CsvRecord>& records, std::size_t& bad_line);

}  // namespace vx::cli
