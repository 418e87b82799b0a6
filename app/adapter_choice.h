// The adapter and its settings for one run, as -p NAME[:KEY=VALUE,...]
// gives them: they stand in for VXPROG_ADAPTER and the variables they name,
// and go through the same readers.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/adapter.h"

namespace vx::app {

struct AdapterChoice {
    const platform::AdapterRow* row = nullptr;
    // The settings given, in their order: the variable each stands for and
    // its value.
    std::vector<std::pair<const platform::Setting*, std::string>> values;

    // The value given for that variable, or nullptr.
    const char* value_of(const char* variable) const;
};

// A setting's name after -p NAME:.
std::string setting_key(const platform::AdapterRow& row, const platform::Setting& setting);

// Parses the text of -p into choice; returns the refusal (the adapter or a
// setting it has not, with the names it has; a secret, with where to give
// it instead; a value of the wrong shape), or nothing. The values
// themselves are judged by the settings' readers.
std::optional<std::string> parse_adapter_choice(const std::string& text, AdapterChoice& choice);

// A line of an adapter's with each variable that choice gave written as -p
// gave it: "VXPROG_GPIOCHIP=gpiochip9" as "-p gpio:chip=gpiochip9".
std::string as_typed(const AdapterChoice& choice, std::string line);

// The line of a reader's refusal of a value that -p gave, naming it as
// typed ("-p ftdi:channel=E is not valid: ...") and not as the variable.
std::string as_given(const AdapterChoice& choice, const platform::Setting& setting, const std::string& refusal);

}  // namespace vx::app
