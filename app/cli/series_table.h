// A series as a table: each pager's addresses and values in the columns of
// a plan file, so that the table of a dry run is itself a plan; or the same
// as JSON.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cli/series_plan.h"

namespace vx::cli {

// One pager as the table gives it.
struct SeriesRow {
    int position;
    std::array<std::uint32_t, 4> address;
    std::string baud;
    int antenna;
    std::string polarity, language, frequency;
    std::array<std::string, 4> message;  // each line without its trailing blanks
};
std::vector<SeriesRow> series_rows(const SeriesPlan& plan, const std::vector<int>& pending);

// The header and a row for each pager, as CSV.
std::string series_csv(const SeriesPlan& plan, const std::vector<SeriesRow>& rows);
// One JSON object: "version", "count" (the series' pagers), "shared" (the
// letters of the addresses that every pager shares) and "pagers", a row each.
std::string series_json(const SeriesPlan& plan, const std::vector<SeriesRow>& rows);

}  // namespace vx::cli
