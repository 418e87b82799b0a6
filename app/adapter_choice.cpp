#include "app/adapter_choice.h"

#include <algorithm>
#include <cctype>

#include "app/program_settings.h"
#include "platform/text/parse.h"
#include "platform/voice.h"

namespace vx::app {
namespace {

constexpr std::string_view prefix = "VXPROG_";

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const platform::Setting* setting_named(const platform::AdapterRow& row, const std::string& key) {
    for (const platform::Setting& s : row.settings)
        if (setting_key(row, s) == key) return &s;
    return nullptr;
}

std::string keys_of(const platform::AdapterRow& row) {
    std::string keys;
    for (std::size_t k = 0; k < row.settings.size(); ++k) {
        if (k > 0) keys += k + 1 == row.settings.size() ? " or " : ", ";
        keys += setting_key(row, row.settings[k]);
    }
    return keys;
}

// A secret of the program or of any adapter that the key names: it would
// stand in the process list, where every user of the machine can read it.
// Any spelling counts: upper or lower case, '-' for '_'.
const platform::Setting* secret_named(const std::string& typed) {
    std::string key = lower(typed);
    std::replace(key.begin(), key.end(), '-', '_');
    for (const SettingRef& ref : all_settings()) {
        if (!ref.setting->secret) continue;
        const std::string name = lower(ref.setting->name);
        if (key == name || key == name.substr(prefix.size()) ||
            (ref.row && key == setting_key(*ref.row, *ref.setting)))
            return ref.setting;
    }
    return nullptr;
}

// A value as a refusal shows it. The NAME=VALUE parts after the first of a
// list of pairs are left out: a part that names no setting went on with the
// list, and it may be a secret under a name misspelt.
std::string shown_given(const std::string& value) {
    const std::size_t comma = value.find(',');
    if (comma == std::string::npos || value.find('=', comma) == std::string::npos) return platform::shown_value(value);
    return platform::shown_value(value.substr(0, comma)) + ",...";
}

}  // namespace

const char* AdapterChoice::value_of(const char* variable) const {
    for (const auto& [setting, value] : values)
        if (std::string_view(setting->name) == variable) return value.c_str();
    return nullptr;
}

std::string setting_key(const platform::AdapterRow& row, const platform::Setting& setting) {
    if (setting.key) return setting.key;
    std::string name = setting.name;
    if (name.rfind(prefix, 0) == 0) name.erase(0, prefix.size());
    const std::string own = lower(row.name) + "_";
    name = lower(name);
    if (name.rfind(own, 0) == 0) name.erase(0, own.size());
    return name;
}

std::optional<std::string> parse_adapter_choice(const std::string& text, AdapterChoice& choice) {
    choice = {};
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (auto why = adapter_refusal(name)) return "-p " + platform::shown_value(name) + ": " + *why;
    choice.row = platform::find_adapter(name);
    if (colon == std::string::npos || colon + 1 == text.size()) return std::nullopt;
    // A value may hold commas (VXPROG_PINS, VXPROG_SIM_FAULTS): a part
    // that does not start with a setting's name and '=' goes on with the
    // value before it.
    for (const std::string& part : platform::split(text.substr(colon + 1), ',')) {
        const std::size_t equals = part.find('=');
        const std::string key = part.substr(0, equals);
        const platform::Setting* setting = equals == std::string::npos ? nullptr : setting_named(*choice.row, key);
        if (const platform::Setting* secret = equals == std::string::npos ? nullptr : secret_named(key))
            return "-p " + name + ":" + key + "=...: " + secret->name +
                   " is not taken on the command line, where any user's ps can read it (the value is not shown); "
                   "set " + secret->name + " in the environment, or type the code at the prompt";
        if (setting) {
            choice.values.emplace_back(setting, part.substr(equals + 1));
            continue;
        }
        // Only a list of pairs takes a part NAME=VALUE that names no setting.
        if (choice.values.empty() || (equals != std::string::npos && !choice.values.back().first->pairs))
            // The key alone: the value of a setting misspelt may be a secret.
            return "-p " + name + ": '" + platform::shown_value(key) + "' is no setting of " + name +
                   (choice.row->settings.empty() ? ", which has none" : "; give " + keys_of(*choice.row) + " as SETTING=VALUE") +
                   (equals == std::string::npos ? "" : " (its value is not shown)");
        choice.values.back().second += "," + part;
    }
    for (std::size_t k = 0; k < choice.values.size(); ++k) {
        const auto& [setting, value] = choice.values[k];
        const auto twice = std::find_if(choice.values.begin() + static_cast<long>(k) + 1, choice.values.end(),
                                        [&](const auto& v) { return v.first == setting; });
        if (twice != choice.values.end())
            return "-p " + name + ": " + setting_key(*choice.row, *setting) + " is given twice; give it once";
        if (auto why = platform::value_shape(value))
            return "-p " + name + ":" + setting_key(*choice.row, *setting) + "=" + shown_given(value) +
                   " is not valid: " + (value.empty() ? "it is empty; leave the setting out for the default" : *why);
    }
    return std::nullopt;
}

std::string as_typed(const AdapterChoice& choice, std::string line) {
    const auto in_name = [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; };
    for (const auto& [setting, value] : choice.values) {
        const std::string variable = std::string(setting->name) + "=";
        const std::string typed = "-p " + std::string(choice.row->name) + ":" + setting_key(*choice.row, *setting) + "=";
        for (std::size_t at = line.find(variable); at != std::string::npos; at = line.find(variable, at)) {
            if (at > 0 && in_name(line[at - 1])) {
                at += variable.size();
                continue;
            }
            line.replace(at, variable.size(), typed);
            at += typed.size();
        }
    }
    return line;
}

std::string as_given(const AdapterChoice& choice, const platform::Setting& setting, const std::string& refusal) {
    const std::string variable = std::string(setting.name) + "=";
    if (refusal.rfind(variable, 0) != 0) return "-p " + std::string(choice.row->name) + ": " + refusal;
    const std::string typed = "-p " + std::string(choice.row->name) + ":" + setting_key(*choice.row, setting) + "=";
    const char* given = choice.value_of(setting.name);
    const std::string echoed = variable + platform::shown_value(given ? given : "");
    if (given && refusal.rfind(echoed, 0) == 0) return typed + shown_given(given) + refusal.substr(echoed.size());
    return typed + refusal.substr(variable.size());
}

}  // namespace vx::app
