// The adapter table: every way of reaching the ID writer is one row, with
// the name VXPROG_ADAPTER gives it, the environment variables it reads and
// its factory. A row enters the table from its own source file through an
// AdapterRegistration; nothing else names it.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ports.h"
#include "platform/sys/sys.h"

namespace vx::platform {

// What the table knows of one environment variable that a row (or the
// program) reads.
struct Setting {
    const char* name;
    const char* meaning;
    const char* default_text;
    // Refused when the chosen adapter does not read it, instead of ignored.
    bool only_for_its_adapters = false;
    // Its value is never repeated in a message.
    bool secret = false;
    // Its name in -p ADAPTER:NAME=VALUE; nullptr: the variable's name in
    // lower case without VXPROG_ and the adapter's name (VXPROG_SIM_CLOCK:
    // clock).
    const char* key = nullptr;
    // Its value is a comma list of NAME=VALUE (a pin map, faults): in -p,
    // a NAME=VALUE part that names no setting goes on with it.
    bool pairs = false;
};

// What a factory may use.
struct AdapterContext {
    Sys& sys;
    Clock& clock;
};

// One variable as an adapter's file writes it: the texts of the table and
// the parser of the adapter's own settings record.
template <typename Config>
struct SettingOf {
    const char* name;
    const char* meaning;
    const char* default_text;
    // Parses value into config; returns the whole error line when it is bad.
    std::optional<std::string> (*parse)(const std::string& value, Config& config);
    bool only_for_its_adapters = false;
    bool secret = false;
    const char* key = nullptr;  // as Setting::key
    bool pairs = false;         // as Setting::pairs
};

// One adapter as its file writes it, on its own settings record Config.
template <typename Config>
struct Adapter {
    const char* name;         // the value of VXPROG_ADAPTER
    const char* description;  // one line for the settings table and the help
    int order;                // place in the table: lists and texts follow it
    std::vector<SettingOf<Config>> settings{};
    Config (*defaults)() = [] { return Config{}; };
    // The clock the adapter runs on: true for the virtual clock, which only
    // a simulated adapter may choose. nullptr: always the real clock.
    bool (*virtual_clock)(const Config& config) = nullptr;
    // Opens the adapter. Returns nullptr and says why in error when it
    // cannot exist at all; a port that cannot be opened is no such error: it
    // answers nothing and is reported in the backend's diagnostics().
    std::unique_ptr<PortBackend> (*open)(const Config& config, AdapterContext& context, std::string& error) = nullptr;
    // The files the adapter writes during a run, each with the variable that
    // names it, so that no other output of the program can be put on them.
    std::vector<std::pair<const char*, std::string>> (*files)(const Config& config) = nullptr;
    // What the adapter finds on this machine without touching a port, one
    // line each, for a listing (which device would stand at which base).
    std::vector<std::string> (*survey)(const Config& config, AdapterContext& context) = nullptr;
};

// One row's parsed settings with what the row does with them, whatever its
// record: the table walks every row through this face.
class AdapterConfig {
public:
    virtual ~AdapterConfig() = default;
    // Parses the value of the row's setting number `setting`.
    virtual std::optional<std::string> parse(std::size_t setting, const std::string& value) = 0;
    virtual bool virtual_clock() const = 0;
    virtual std::unique_ptr<PortBackend> open(AdapterContext& context, std::string& error) const = 0;
    virtual std::vector<std::pair<const char*, std::string>> files() const = 0;
    virtual std::vector<std::string> survey(AdapterContext& context) const = 0;
};

// A row of the table: the adapter's texts, and the maker of its settings.
struct AdapterRow {
    const char* name;
    const char* description;
    int order;
    std::vector<Setting> settings;
    bool has_survey = false;
    std::function<std::unique_ptr<AdapterConfig>()> make_config;
};

// An adapter's settings record held for the table.
template <typename Config>
class RowConfig final : public AdapterConfig {
public:
    explicit RowConfig(const Adapter<Config>& adapter) : adapter_(adapter), config(adapter.defaults()) {}
    std::optional<std::string> parse(std::size_t setting, const std::string& value) override {
        return adapter_.settings.at(setting).parse(value, config);
    }
    bool virtual_clock() const override { return adapter_.virtual_clock && adapter_.virtual_clock(config); }
    std::unique_ptr<PortBackend> open(AdapterContext& context, std::string& error) const override {
        return adapter_.open(config, context, error);
    }
    std::vector<std::pair<const char*, std::string>> files() const override {
        return adapter_.files ? adapter_.files(config) : std::vector<std::pair<const char*, std::string>>{};
    }
    std::vector<std::string> survey(AdapterContext& context) const override {
        return adapter_.survey ? adapter_.survey(config, context) : std::vector<std::string>{};
    }

private:
    const Adapter<Config>& adapter_;

public:
    Config config;
};

// The record inside a row's parsed settings, for what looks at a row from
// outside it (tests); nullptr when config holds another record.
template <typename Config>
const Config* record_of(const AdapterConfig& config) {
    const auto* held = dynamic_cast<const RowConfig<Config>*>(&config);
    return held ? &held->config : nullptr;
}

template <typename Config>
AdapterRow row_of(const Adapter<Config>& adapter) {
    AdapterRow row{adapter.name, adapter.description, adapter.order, {}, adapter.survey != nullptr,
                   [&adapter] { return std::unique_ptr<AdapterConfig>(new RowConfig<Config>(adapter)); }};
    for (const SettingOf<Config>& s : adapter.settings)
        row.settings.push_back({s.name, s.meaning, s.default_text, s.only_for_its_adapters, s.secret, s.key, s.pairs});
    return row;
}

// Every row, in table order.
const std::vector<const AdapterRow*>& adapter_rows();
const AdapterRow* find_adapter(const std::string& name);

// Adds a row to the table for the lifetime of the program; the one way rows
// get there. Each adapter's source file holds one of these at namespace scope.
class AdapterRegistration {
public:
    template <typename Config>
    explicit AdapterRegistration(const Adapter<Config>& adapter) : row_(row_of(adapter)) {
        enter(row_);
    }

private:
    static void enter(const AdapterRow& row);
    const AdapterRow row_;
};

// The error line of a bad value: the variable, the value and what is valid.
// The value is shown with its control characters escaped, cut at 80.
std::string bad_value(const char* name, const std::string& value, const std::string& valid);
// What every value must be, whatever reads it: not empty, and no blank
// (space, tab, CR, LF, VT, FF) at either end. Returns what is wrong.
std::optional<std::string> value_shape(const std::string& value);

}  // namespace vx::platform
