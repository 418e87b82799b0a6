// A series as a table: each pager's addresses and values in the columns of
// a plan file, so that the table of a dry run is itself a plan.
#pragma once
#include <cstdio>
#include <vector>

#include "app/cli/series_plan.h"

namespace vx::cli {

// The header and a row for each pager of pending, as CSV on out.
void print_series(const SeriesPlan& plan, const std::vector<int>& pending, std::FILE* out);

}  // namespace vx::cli
