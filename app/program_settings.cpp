#include "app/program_settings.h"

#include <algorithm>

#include "platform/text/parse.h"

namespace vx::app {
namespace {

using platform::AdapterConfig;
using platform::bad_value;

struct OwnConfig final : AdapterConfig {
    std::string adapter = "parport";
    // A write reads every word back unless the checksum alone is asked for.
    platform::SystemSettings system{std::nullopt, true};
    std::string trace_path;
};

OwnConfig& own(AdapterConfig& config) { return static_cast<OwnConfig&>(config); }

std::string adapter_names() {
    std::string names;
    const auto& rows = platform::adapter_rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) names += k + 1 == rows.size() ? " or " : ", ";
        names += rows[k]->name;
    }
    return names;
}

std::optional<std::string> parse_adapter(const std::string& value, AdapterConfig& config) {
    if (!platform::find_adapter(value)) return bad_value("VXPROG_ADAPTER", value, adapter_names());
    own(config).adapter = value;
    return std::nullopt;
}

std::optional<std::string> parse_unlock_code(const std::string& value, AdapterConfig& config) {
    // The unlock prompt takes seven characters and converts them as a
    // signed 32-bit number: it can give 0 to 9999999, and through a
    // leading '-' the values 4293967297 to 4294967295. Zero is what
    // Enter alone gives, so it is no code.
    unsigned long long code = 0;
    if (!platform::parse_unsigned(value, 10, 0xFFFFFFFFull, code) || code == 0 ||
        (code > 9999999 && code < 4293967297ull))
        return std::string("VXPROG_UNLOCK_CODE is not valid: it must be a decimal number from 1 to 9999999, "
                           "or from 4293967297 to 4294967295 (the value is not shown)");
    own(config).system.unlock_code = static_cast<std::uint32_t>(code);
    return std::nullopt;
}

std::optional<std::string> parse_trace(const std::string& value, AdapterConfig& config) {
    if (value.empty()) return bad_value("VXPROG_TRACE", value, "a file name for the VCD trace");
    own(config).trace_path = value;
    return std::nullopt;
}

std::optional<std::string> parse_verify(const std::string& value, AdapterConfig& config) {
    if (value != "checksum" && value != "full") return bad_value("VXPROG_VERIFY", value, "checksum or full");
    own(config).system.verify_full = value == "full";
    return std::nullopt;
}

const std::vector<platform::Setting>& own_settings() {
    static const std::vector<platform::Setting> settings{
        {"VXPROG_ADAPTER", nullptr, "`parport`", 0, parse_adapter},
        {"VXPROG_UNLOCK_CODE", "the unlock code of locked pagers, decimal: 1 to 9999999, or 4293967297 to 4294967295",
         "unset: no code is accepted", 2, parse_unlock_code, false, true},
        {"VXPROG_TRACE",
         "write a VCD trace of the adapter lines to this file, or into this directory a file for each transaction",
         "no trace", 3, parse_trace},
        {"VXPROG_VERIFY",
         "after a write: `full` reads all sixty words back and compares them; `checksum` reads word 17 back only",
         "`full`", 9, parse_verify},
    };
    return settings;
}

}  // namespace

std::vector<SettingRef> all_settings() {
    std::vector<SettingRef> refs;
    for (const platform::Setting& s : own_settings()) refs.push_back({&s, nullptr});
    for (const platform::AdapterRow* row : platform::adapter_rows())
        for (const platform::Setting& s : row->settings) refs.push_back({&s, row});
    std::stable_sort(refs.begin(), refs.end(),
                     [](const SettingRef& a, const SettingRef& b) { return a.setting->rank < b.setting->rank; });
    return refs;
}

std::optional<std::string> read_program_settings(const Getenv& getenv, ProgramSettings& settings) {
    OwnConfig own_config;
    settings.adapters.clear();
    for (const platform::AdapterRow* row : platform::adapter_rows()) settings.adapters[row] = row->make_config();
    for (const SettingRef& ref : all_settings()) {
        const char* value = getenv(ref.setting->name);
        if (!value) continue;
        // A reader's own message goes first; what it let through must
        // still have the shape every value has.
        AdapterConfig& config = ref.row ? *settings.adapters.at(ref.row) : own_config;
        if (auto error = ref.setting->parse(value, config)) return error;
        if (auto why = platform::value_shape(value))
            return ref.setting->secret ? std::string(ref.setting->name) + " is not valid: " + *why +
                                             " (the value is not shown)"
                                       : bad_value(ref.setting->name, value, *why);
    }
    settings.adapter = platform::find_adapter(own_config.adapter);
    if (!settings.adapter) return bad_value("VXPROG_ADAPTER", own_config.adapter, adapter_names());
    // A variable that only some adapters read is refused with another,
    // where it would be silently ignored.
    for (const SettingRef& ref : all_settings()) {
        if (!ref.setting->only_for_its_adapters || !getenv(ref.setting->name)) continue;
        const auto& mine = settings.adapter->settings;
        if (std::none_of(mine.begin(), mine.end(), [&](const platform::Setting& s) {
                return std::string(s.name) == ref.setting->name;
            }))
            return bad_value(ref.setting->name, getenv(ref.setting->name),
                             std::string("VXPROG_ADAPTER=") + settings.adapter->name + " does not read it");
    }
    settings.system = own_config.system;
    settings.trace_path = own_config.trace_path;
    return std::nullopt;
}

}  // namespace vx::app
