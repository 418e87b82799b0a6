// A shop's own address plan: a CSV file whose first line names its columns
// and whose every other line is one pager, in the order the pagers go into
// the jig. The columns are the values of an image under fixed names; a cell
// left empty, or a column left out, takes the template's value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/build_image.h"

namespace vx::cli {

// What an address column's name ends with when its address may be the same
// on many pagers (a group address); any other address is one pager's own.
constexpr const char* shared_mark = " (shared)";

// The largest plan taken. Its rows cost about ten times the file's size
// while it is checked; a plan of a shop's pagers is far smaller.
constexpr std::size_t plan_limit = std::size_t{16} << 20;

struct PlanRow {
    std::size_t line = 0;  // in the file, from 1
    ImageValues values;    // the row's cells; an empty one is not given
};

struct PlanFile {
    std::string path;
    std::uint32_t crc = 0;  // zlib's CRC-32 of the file's bytes
    bool has[4] = {};       // the header names address_a ... address_d
    bool shared[4] = {};    // ... with the shared mark
    std::vector<PlanRow> rows;
};

// The column names a plan takes, as one line for a message.
std::string plan_columns();
// Reads path and checks its form: the header's names, every row as long as
// the header, the position column (when there is one) counting 1, 2, 3.
// Returns what is wrong, naming the file and the line.
std::optional<std::string> read_plan(const std::string& path, PlanFile& plan);
// The same from the file's bytes.
std::optional<std::string> parse_plan(const std::string& path, const std::string& text, PlanFile& plan);

}  // namespace vx::cli
