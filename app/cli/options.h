// The command line's arguments, parsed the way getopt_long does.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/cli/build_image.h"
#include "app/cli/formats.h"
#include "app/cli/series_options.h"
#include "app/adapter_choice.h"

namespace vx::cli {

struct Options {
    std::string command;  // the name of a row of commands(); empty: the full screen
    std::string file;     // empty: none given
    bool help = false, version = false;
    bool force = false, dry_run = false, no_backup = false, unlock = false, json = false, quiet = false;
    std::optional<std::string> from;
    ImageValues image;
    std::optional<FileFormat> format;  // nothing: by each file's name
    SeriesOptions series;
    std::optional<app::AdapterChoice> adapter;  // -p
    int verbose = 0;                            // -v given this many times
    std::string channels;  // check: the capture's signal of each line, as given
};

// Returns the usage error, or nothing.
std::optional<std::string> parse_options(int argc, char** argv, Options& options);
// Whether --json (or an abbreviation of it) stands before any "--": a
// parse that failed may have stopped before it.
bool asks_for_json(int argc, char** argv);
std::string usage_text();

}  // namespace vx::cli
