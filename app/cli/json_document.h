// The text of a JSON document for standard output. Names are escaped
// before they get here, as the voice shows them; a byte that is no UTF-8
// in a line that was not (a USB serial, a kernel's label) becomes U+FFFD
// rather than ending the run without its document.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace vx::cli {

inline std::string document_text(const nlohmann::ordered_json& j) {
    return j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace vx::cli
