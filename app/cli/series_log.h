// The log of a series: one table of RFC 4180 CSV (CRLF line ends, fields
// with a comma, a quote or a line end quoted). Its first line is the header;
// each row after it is one pager's (its outcome, or "writing" once its backup
// is saved and before its first WRITE), or the summary at the end of a run
// ("summary" in the outcome column, the pager's own columns empty). Every row
// carries the series' own record (the template's CRC-32, the plan's or the
// steps, the number of pagers), so that a resumed series can be told from
// another. Each row goes to the disk before the pager goes on; a row that
// cannot be written whole is taken back.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/cli/series_plan.h"

namespace vx::cli {

struct LogRow {
    std::string position;  // the pager's number; empty in the summary
    std::string address[4];
    std::string outcome;   // written, writing, what stopped the pager, or summary
    std::string words;     // words written
    std::string seconds;
    std::string time;      // ISO 8601, UTC
    std::string backup;    // the backup's path, or empty
    std::string note;      // why it failed; the summary's counts
};

// The log's header line, without its line end.
std::string log_header();

// What a resumed log shows.
struct LogState {
    std::set<int> written;
    // Pagers whose write began and that have no row after it: the line of
    // their "writing" row and the backup it names.
    struct Torn {
        std::size_t line;
        std::string backup;
    };
    std::map<int, Torn> torn;
};

class SeriesLog {
public:
    SeriesLog() = default;
    ~SeriesLog();
    SeriesLog(const SeriesLog&) = delete;
    SeriesLog& operator=(const SeriesLog&) = delete;

    // A new log at path (refused when it exists) with its header.
    std::optional<std::string> create(const std::string& path, const SeriesPlan& plan);
    // An existing log of the same series, every row checked against plan;
    // state receives what it shows.
    std::optional<std::string> resume(const std::string& path, const SeriesPlan& plan, LogState& state);
    // Only checks the log at path as resume does, for a dry run.
    static std::optional<std::string> check(const std::string& path, const SeriesPlan& plan, LogState& state);
    // Appends the row and flushes it to the disk; returns what failed, the
    // row then taken back.
    std::optional<std::string> append(const LogRow& row);
    const std::string& path() const { return path_; }

private:
    static std::optional<std::string> check_text(const std::string& path, const std::string& text,
                                                 const SeriesPlan& plan, LogState& state);
    std::string path_;
    int fd_ = -1;
    long long size_ = 0;  // the bytes of whole rows
    const SeriesPlan* plan_ = nullptr;
};

// The time now as the log gives it: 2026-12-26T13:05:42Z.
std::string utc_now();

}  // namespace vx::cli
