// The program's configuration, read once from the environment at start: the
// adapter and every adapter's own variables, the settings of the system, the
// trace. Every variable is checked, whichever adapter is chosen.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/adapter_choice.h"
#include "platform/adapter.h"
#include "platform/machine.h"

namespace vx::app {

using Getenv = std::function<const char*(const char*)>;

struct ProgramSettings {
    const platform::AdapterRow* adapter = nullptr;
    // How the adapter was chosen, as the user gave it: "-p ftdi",
    // "VXPROG_ADAPTER=ftdi"; empty for the default.
    std::string adapter_given;
    // The parsed variables of every row of the table.
    std::map<const platform::AdapterRow*, std::unique_ptr<platform::AdapterConfig>> adapters;
    platform::SystemSettings system;
    std::string trace_path;

    const platform::AdapterConfig& adapter_config() const { return *adapters.at(adapter); }
};

// Fills settings from the environment; on a bad value returns one line that
// names the variable, the value (never for the unlock code) and what is
// valid. With several bad values, the one highest in the settings table.
// With a choice, the adapter and the values that -p gave stand in for the
// environment's; a bad one is named as -p gave it.
std::optional<std::string> read_program_settings(const Getenv& getenv, ProgramSettings& settings,
                                                 const AdapterChoice* choice = nullptr);

// Every variable of the program and of the adapters, in table order: the
// program's VXPROG_ADAPTER, then the rows in table order, each with its
// settings in its own order, and each other setting of the program at its
// own place among the rows' orders. A variable that several rows read has
// one place, its first.
struct SettingRef {
    const platform::Setting* setting;
    const platform::AdapterRow* row;  // nullptr: the program's own
    std::size_t index;                // the setting's number in its row, or in the program's list
    std::size_t place;                // the variable's place in the table
};
std::vector<SettingRef> all_settings();
// The same over the rows given, in their order: what a build with only
// those rows would read.
std::vector<SettingRef> all_settings(const std::vector<const platform::AdapterRow*>& rows);

// What would make the table ambiguous, one line each; none for a sound
// table: two rows of one name, two rows or a row and a setting of the
// program at one place (the first would win, or the order would depend on
// the link), a variable twice in one row or twice in the program's, a
// variable of the program that a row reads too.
std::vector<std::string> table_clashes(const std::vector<const platform::AdapterRow*>& rows);

// The names of the rows as a bad VXPROG_ADAPTER lists them: "a, b or c".
std::string adapter_names();
// Why there is no adapter of that name (this build left it out, with the
// packages it needs; or the names there are), or nothing.
std::optional<std::string> adapter_refusal(const std::string& name);

}  // namespace vx::app
