// The JSON objects of ports --json and verify --json, for scripts: each with
// "version" (of this layout; a field taken away or changed in meaning
// raises it, a field added does not), and fields doc/command-line.md lists.
// Built only with nlohmann-json, as show --json is (json_output()).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "app/cli/image_io.h"

namespace vx::cli {

inline constexpr int json_layout = 1;

// What ports found of one adapter.
struct PortsEntry {
    std::string name, description;
    std::vector<std::string> found;     // the survey's lines
    std::optional<std::string> refused;  // why it cannot be opened at all
    bool opened = false;                // a device stood behind it (notes: why not)
    bool answers = false;               // the ID writer (or a clip's programmer) answered the probe
    bool clip = false;                  // the lines are on a clip on the chip
    std::optional<bool> chip_answers;   // on a clip that answered: whether a chip answers a READ
    unsigned base = 0;
    std::string device;
    std::vector<std::string> facts;  // what the adapter measured: a cable's clock
    std::vector<std::string> notes;
};
std::string ports_json(const std::vector<PortsEntry>& entries);

// A verify's end: "same", "differs", or why nothing was compared:
// "locked", "absent" (no ID writer, no chip, DO held low), "noisy",
// "stopped", "error" (the file, the adapter, the settings).
struct VerifyReport {
    std::string file, outcome, pager;  // file: empty when none was given; pager: where it was read, once known
    int status = 0;                    // as the shell sees it: 128 + the signal that ends the process
    std::optional<int> signal;         // the stop signal that ends the process once the report is out
    std::vector<int> words;  // differing
    Image pager_words{}, file_words{};
    std::vector<std::string> messages;  // what the command said on standard error
};
std::string verify_json(const VerifyReport& report);

}  // namespace vx::cli
