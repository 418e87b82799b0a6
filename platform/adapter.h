// The adapter table: every way of reaching the ID writer is one row, with
// the name VXPROG_ADAPTER gives it, the environment variables it reads and
// its factory. A row enters the table from its own source file through an
// AdapterRegistration; nothing else names it.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/sys/sys.h"

namespace vx::platform {

// An adapter's own parsed settings; each row derives its own.
class AdapterConfig {
public:
    virtual ~AdapterConfig() = default;
};

// One environment variable that a row (or the program) reads.
struct Setting {
    const char* name;
    const char* meaning;
    const char* default_text;
    // Where the variable stands in the settings table, and so which bad
    // value is reported first when several are bad.
    int rank;
    // Parses value into config; returns the whole error line when it is bad.
    std::optional<std::string> (*parse)(const std::string& value, AdapterConfig& config);
    // Refused when the chosen adapter does not read it, instead of ignored.
    bool only_for_its_adapters = false;
    // Its value is never repeated in a message.
    bool secret = false;
};

// What a factory may use.
struct AdapterContext {
    hw::Sys& sys;
    Clock& clock;
};

struct AdapterRow {
    const char* name;         // the value of VXPROG_ADAPTER
    const char* description;  // one line for the settings table and the help
    int order;                // place in the table: lists and texts follow it
    std::vector<Setting> settings;
    std::unique_ptr<AdapterConfig> (*make_config)();
    // The clock the adapter runs on: true for the virtual clock, which only
    // a simulated adapter may choose. nullptr: always the real clock.
    bool (*virtual_clock)(const AdapterConfig& config) = nullptr;
    // Opens the adapter. Returns nullptr and says why in error when it
    // cannot exist at all; a port that cannot be opened is no such error: it
    // answers nothing and is reported in the backend's diagnostics().
    std::unique_ptr<PortBackend> (*open)(const AdapterConfig& config, AdapterContext& context,
                                         std::string& error) = nullptr;
    // The files the adapter writes during a run, each with the variable that
    // names it, so that no other output of the program can be put on them.
    std::vector<std::pair<const char*, std::string>> (*files)(const AdapterConfig& config) = nullptr;
    // What the adapter finds on this machine without touching a port, one
    // line each, for a listing (which device would stand at which base).
    std::vector<std::string> (*survey)(const AdapterConfig& config, AdapterContext& context) = nullptr;
};

// Every row, in table order.
const std::vector<const AdapterRow*>& adapter_rows();
const AdapterRow* find_adapter(const std::string& name);

// Adds a row to the table for the lifetime of the program; the one way rows
// get there. Each adapter's source file holds one of these at namespace scope.
class AdapterRegistration {
public:
    explicit AdapterRegistration(const AdapterRow& row);
};

// The error line of a bad value: the variable, the value and what is valid.
// The value is shown with its control characters escaped, cut at 80.
std::string bad_value(const char* name, const std::string& value, const std::string& valid);
// What every value must be, whatever reads it: not empty, and no blank
// (space, tab, CR, LF, VT, FF) at either end. Returns what is wrong.
std::optional<std::string> value_shape(const std::string& value);

}  // namespace vx::platform
