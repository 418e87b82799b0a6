#include "platform/adapter.h"
#include "platform/voice.h"

#include <algorithm>

namespace vx::platform {
namespace {

// Built on first use, so that registrations from other files' static
// initialisers find it ready whatever their order.
std::vector<const AdapterRow*>& rows() {
    static std::vector<const AdapterRow*> table;
    return table;
}

}  // namespace

void AdapterRegistration::enter(const AdapterRow& row) {
    auto& table = rows();
    table.insert(std::upper_bound(table.begin(), table.end(), &row,
                                  [](const AdapterRow* a, const AdapterRow* b) { return a->order < b->order; }),
                 &row);
}

const std::vector<const AdapterRow*>& adapter_rows() { return rows(); }

const AdapterRow* find_adapter(const std::string& name) {
    for (const AdapterRow* row : rows())
        if (name == row->name) return row;
    return nullptr;
}

std::string bad_value(const char* name, const std::string& value, const std::string& valid) {
    return std::string(name) + "=" + shown_value(value) + " is not valid: " + valid;
}

std::optional<std::string> value_shape(const std::string& value) {
    if (value.empty()) return "it is empty; unset the variable for the default";
    static const std::string blanks = " \t\r\n\v\f";
    if (blanks.find(value.front()) != std::string::npos || blanks.find(value.back()) != std::string::npos)
        return "it starts or ends with a blank; give the value alone";
    return std::nullopt;
}

}  // namespace vx::platform
