#include "app/program_settings.h"

#include <algorithm>
#include <limits>
#include <map>

#include "platform/text/parse.h"
#include "platform/voice.h"

namespace vx::app {
namespace {

using platform::bad_value;

// The program's own settings, a record of their own.
struct OwnSettings {
    std::string adapter = "parport";
    // A write reads every word back unless the checksum alone is asked for.
    platform::SystemSettings system{std::nullopt, true};
    std::string trace_path;
    std::string confirm = "auto";
};

// An adapter that this build left out, with the packages it needs; "" for
// any other name.
std::string left_out_for(const std::string& name) {
    for (const std::string& entry : platform::split(VXPROG_LEFT_OUT_ADAPTERS, ',')) {
        const std::size_t colon = entry.find(':');
        if (colon != std::string::npos && entry.compare(0, colon, name) == 0 && colon == name.size())
            return entry.substr(colon + 1);
    }
    return "";
}

std::optional<std::string> parse_adapter(const std::string& value, OwnSettings& config) {
    if (const std::string packages = left_out_for(value); !packages.empty() && !platform::find_adapter(value))
        return "VXPROG_ADAPTER=" + value + ": this build has no " + value + " adapter (built without " + packages +
               ")";
    if (!platform::find_adapter(value)) return bad_value("VXPROG_ADAPTER", value, adapter_names());
    config.adapter = value;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> adapter_refusal(const std::string& name) {
    if (platform::find_adapter(name)) return std::nullopt;
    if (const std::string packages = left_out_for(name); !packages.empty())
        return "this build has no " + name + " adapter (built without " + packages + ")";
    return "no such adapter; give " + adapter_names();
}

namespace {

std::optional<std::string> parse_unlock_code(const std::string& value, OwnSettings& config) {
    // The unlock prompt takes seven characters and converts them as a
    // signed 32-bit number: it can give 0 to 9999999, and through a
    // leading '-' the values 4293967297 to 4294967295. Zero is what
    // Enter alone gives, so it is no code.
    unsigned long long code = 0;
    if (!platform::parse_unsigned(value, 10, 0xFFFFFFFFull, code) || code == 0 ||
        (code > 9999999 && code < 4293967297ull))
        return std::string("VXPROG_UNLOCK_CODE is not valid: it must be a decimal number from 1 to 9999999, "
                           "or from 4293967297 to 4294967295 (the value is not shown)");
    config.system.unlock_code = static_cast<std::uint32_t>(code);
    return std::nullopt;
}

std::optional<std::string> parse_trace(const std::string& value, OwnSettings& config) {
    if (value.empty()) return bad_value("VXPROG_TRACE", value, "a file name for the VCD trace");
    config.trace_path = value;
    return std::nullopt;
}

std::optional<std::string> parse_verify(const std::string& value, OwnSettings& config) {
    if (value != "checksum" && value != "full") return bad_value("VXPROG_VERIFY", value, "checksum or full");
    config.system.verify_full = value == "full";
    return std::nullopt;
}

std::optional<std::string> parse_confirm(const std::string& value, OwnSettings& config) {
    if (value != "auto" && value != "yes" && value != "no")
        return bad_value("VXPROG_CONFIRM_F1", value, "auto, yes or no");
    config.confirm = value;
    return std::nullopt;
}

// screen and tmux put the outer terminal's keypad in application mode
// whatever the program inside asks, and pass PuTTY's NumLock (ESC O P) on
// as F1.
bool inside_multiplexer(const Getenv& getenv) {
    const char* type = getenv("TERM");
    const std::string t = type ? type : "";
    const auto set = [&](const char* name) {
        const char* v = getenv(name);
        return v && *v;
    };
    return t.starts_with("screen") || t.starts_with("tmux") || set("STY") || set("TMUX");
}

// A program's setting with its place in the table, on the scale of the
// rows' orders: it stands before every row of a higher order, after every
// row of a lower one. A number and not a row's name, so that no row taken
// out or renamed can leave the setting unread.
struct OwnSetting {
    platform::SettingOf<OwnSettings> setting;
    int place;
};

const std::vector<OwnSetting>& own_settings() {
    static const std::vector<OwnSetting> settings{
        {.setting = {.name = "VXPROG_ADAPTER", .meaning = nullptr, .default_text = "`parport`", .parse = parse_adapter},
         .place = 0},
        {.setting = {.name = "VXPROG_UNLOCK_CODE",
          .meaning = "the unlock code of locked pagers, decimal: 1 to 9999999, or 4293967297 to 4294967295",
          .default_text = "unset: no code is accepted",
          .parse = parse_unlock_code,
          .secret = true},
         .place = 11},
        {.setting = {.name = "VXPROG_TRACE",
          .meaning = "write a VCD trace of the adapter lines to this file, or into this directory a file for each "
                     "transaction",
          .default_text = "no trace",
          .parse = parse_trace},
         .place = 12},
        {.setting = {.name = "VXPROG_VERIFY",
          .meaning = "after a write: `full` reads all sixty words back and compares them; `checksum` reads word 17 "
                     "back only",
          .default_text = "`full`",
          .parse = parse_verify},
         .place = 31},
        {.setting = {.name = "VXPROG_CONFIRM_F1",
          .meaning = "F1 asks for the key Y before it writes: `yes`, `no`, or `auto`, which asks inside screen or "
                     "tmux (TERM screen* or tmux*, or STY or TMUX set), where PuTTY's NumLock arrives as F1",
          .default_text = "`auto`",
          .parse = parse_confirm},
         .place = 32},
    };
    return settings;
}

platform::Setting described(const platform::SettingOf<OwnSettings>& s) {
    return {s.name, s.meaning, s.default_text, s.only_for_its_adapters, s.secret, s.key};
}

}  // namespace

std::string adapter_names() {
    std::string names;
    const auto& rows = platform::adapter_rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k > 0) names += k + 1 == rows.size() ? " or " : ", ";
        names += rows[k]->name;
    }
    return names;
}

std::vector<SettingRef> all_settings() { return all_settings(platform::adapter_rows()); }

std::vector<SettingRef> all_settings(const std::vector<const platform::AdapterRow*>& rows) {
    static const std::vector<platform::Setting> own = [] {
        std::vector<platform::Setting> texts;
        for (const OwnSetting& o : own_settings()) texts.push_back(described(o.setting));
        return texts;
    }();
    std::vector<SettingRef> refs;
    std::vector<std::string> places;
    const auto add = [&](const platform::Setting& s, const platform::AdapterRow* row, std::size_t index) {
        auto at = std::find(places.begin(), places.end(), s.name);
        if (at == places.end()) at = places.insert(places.end(), s.name);
        refs.push_back({&s, row, index, static_cast<std::size_t>(at - places.begin())});
    };
    // The program's settings in the order of their places; at a row's own
    // number, before the row.
    std::vector<std::size_t> by_place(own.size());
    for (std::size_t k = 0; k < by_place.size(); ++k) by_place[k] = k;
    std::stable_sort(by_place.begin(), by_place.end(),
                     [](std::size_t a, std::size_t b) { return own_settings()[a].place < own_settings()[b].place; });
    auto next_own = by_place.begin();
    const auto own_before = [&](int order) {
        for (; next_own != by_place.end() && own_settings()[*next_own].place <= order; ++next_own)
            add(own[*next_own], nullptr, *next_own);
    };
    for (const platform::AdapterRow* row : rows) {
        own_before(row->order);
        for (std::size_t k = 0; k < row->settings.size(); ++k) add(row->settings[k], row, k);
    }
    own_before(std::numeric_limits<int>::max());
    // A variable of several rows is read where it stands, for each of them.
    std::stable_sort(refs.begin(), refs.end(), [](const SettingRef& a, const SettingRef& b) { return a.place < b.place; });
    return refs;
}

namespace {

// A name found twice in names, or nothing.
std::optional<std::string> twice_in(const std::vector<std::string>& names) {
    for (std::size_t k = 0; k < names.size(); ++k)
        if (std::find(names.begin() + static_cast<long>(k) + 1, names.end(), names[k]) != names.end()) return names[k];
    return std::nullopt;
}

}  // namespace

std::vector<std::string> table_clashes(const std::vector<const platform::AdapterRow*>& rows) {
    std::vector<std::string> clashes;
    std::map<int, std::string> at_place;
    const auto take_place = [&](int place, const std::string& who) {
        const auto [held, fresh] = at_place.emplace(place, who);
        if (!fresh) clashes.push_back(held->second + " and " + who + " stand at one place, " + std::to_string(place));
    };
    std::vector<std::string> own_names, row_names;
    for (const OwnSetting& o : own_settings()) {
        take_place(o.place, std::string("the program's ") + o.setting.name);
        own_names.push_back(o.setting.name);
    }
    if (const auto name = twice_in(own_names)) clashes.push_back("the program reads " + *name + " twice");
    for (const platform::AdapterRow* row : rows) {
        const std::string who = std::string("the row ") + row->name;
        row_names.push_back(row->name);
        take_place(row->order, who);
        std::vector<std::string> mine;
        for (const platform::Setting& s : row->settings) {
            mine.push_back(s.name);
            // Rows may share a variable (VXPROG_PINS); the program shares none.
            if (std::find(own_names.begin(), own_names.end(), s.name) != own_names.end())
                clashes.push_back("the program and " + who + " both read " + s.name);
        }
        if (const auto name = twice_in(mine)) clashes.push_back(who + " reads " + *name + " twice");
    }
    if (const auto name = twice_in(row_names)) clashes.push_back("two rows are named " + *name);
    return clashes;
}

std::optional<std::string> read_program_settings(const Getenv& environment, ProgramSettings& settings,
                                                 const AdapterChoice* choice) {
    // What -p gives stands in for the environment's variable.
    const Getenv getenv = [&](const char* name) -> const char* {
        if (choice && std::string_view(name) == "VXPROG_ADAPTER") return choice->row->name;
        if (const char* given = choice ? choice->value_of(name) : nullptr) return given;
        return environment(name);
    };
    const auto given = [&](const SettingRef& ref) { return choice && ref.row && choice->value_of(ref.setting->name); };
    OwnSettings own_config;
    settings.adapters.clear();
    for (const platform::AdapterRow* row : platform::adapter_rows()) settings.adapters[row] = row->make_config();
    for (const SettingRef& ref : all_settings()) {
        const char* value = getenv(ref.setting->name);
        if (!value) continue;
        // A reader's own message goes first; what it let through must
        // still have the shape every value has.
        if (auto error = ref.row ? settings.adapters.at(ref.row)->parse(ref.index, value)
                                 : own_settings()[ref.index].setting.parse(value, own_config))
            return given(ref) ? as_given(*choice, *ref.setting, *error) : *error;
        if (auto why = platform::value_shape(value))
            return ref.setting->secret ? std::string(ref.setting->name) + " is not valid: " + *why +
                                             " (the value is not shown)"
                                       : bad_value(ref.setting->name, value, *why);
    }
    settings.adapter = platform::find_adapter(own_config.adapter);
    if (!settings.adapter) return bad_value("VXPROG_ADAPTER", own_config.adapter, adapter_names());
    // A variable that only some adapters read is refused with another,
    // where it would be silently ignored; but not when -p chose another
    // adapter than the environment's, which reads it: the environment is
    // set up for that one.
    const char* environment_adapter = environment("VXPROG_ADAPTER");
    const platform::AdapterRow* set_up_for =
        choice && environment_adapter ? platform::find_adapter(environment_adapter) : nullptr;
    const auto reads = [](const platform::AdapterRow* row, const char* name) {
        return row && std::any_of(row->settings.begin(), row->settings.end(),
                                  [&](const platform::Setting& s) { return std::string_view(s.name) == name; });
    };
    std::vector<std::string_view> told;  // rows share a variable (VXPROG_PINS): told once
    for (const SettingRef& ref : all_settings()) {
        if (!ref.setting->only_for_its_adapters || !getenv(ref.setting->name)) continue;
        if (reads(settings.adapter, ref.setting->name)) continue;
        if (reads(set_up_for, ref.setting->name)) {
            if (std::find(told.begin(), told.end(), ref.setting->name) != told.end()) continue;
            told.push_back(ref.setting->name);
            platform::say_at(platform::Level::narrative, std::string(ref.setting->name) + " left unread: it is " +
                                                             set_up_for->name + "'s, and -p chose " +
                                                             settings.adapter->name);
            continue;
        }
        return bad_value(ref.setting->name, getenv(ref.setting->name),
                         (choice ? std::string("-p ") : std::string("VXPROG_ADAPTER=")) + settings.adapter->name +
                             " does not read it");
    }
    settings.system = own_config.system;
    settings.system.confirm_write =
        own_config.confirm == "yes" || (own_config.confirm == "auto" && inside_multiplexer(getenv));
    settings.trace_path = own_config.trace_path;
    return std::nullopt;
}

}  // namespace vx::app
