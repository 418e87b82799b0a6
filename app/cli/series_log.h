// The log of a series: a first line "# vxprog series ..." that records the
// template and the series, then RFC 4180 CSV (CRLF line ends, fields with a
// comma, a quote or a line end quoted) with a header row, one row a pager,
// and a summary row at the end of each run. Each row goes to the disk
// before the next pager.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/series_plan.h"

namespace vx::cli {

struct LogRow {
    std::string time;      // ISO 8601, UTC
    std::string position;  // the pager's number; the summary's counts
    std::string address[4];
    std::string backup;    // the backup's path, or empty
    std::string outcome;   // written, or what stopped the pager; summary
    std::string words;     // words written
    std::string seconds;
};

// One CSV line, CRLF included.
std::string csv_line(const std::vector<std::string>& fields);
// The fields of every record of text (the lines after the head), or the
// number of the line that is not CSV in bad_line.
bool parse_csv(const std::string& text, std::vector<std::vector<std::string>>& records, std::size_t& bad_line);

class SeriesLog {
public:
    SeriesLog() = default;
    ~SeriesLog();
    SeriesLog(const SeriesLog&) = delete;
    SeriesLog& operator=(const SeriesLog&) = delete;

    // A new log at path (refused when it exists): the head and the header.
    std::optional<std::string> create(const std::string& path, const std::string& head);
    // An existing log of the same series: written receives the positions
    // that it shows as written.
    std::optional<std::string> resume(const std::string& path, const std::string& head, std::set<int>& written);
    // Appends the row and flushes it to the disk; returns what failed.
    std::optional<std::string> append(const LogRow& row);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

// The time now as the log gives it: 2026-12-26T13:05:42Z.
std::string utc_now();

}  // namespace vx::cli
