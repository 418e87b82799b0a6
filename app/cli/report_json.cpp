#include "app/cli/report_json.h"

#ifdef VXPROG_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace vx::cli {

#ifdef VXPROG_HAVE_JSON
std::string ports_json(const std::vector<PortsEntry>& entries) {
    nlohmann::ordered_json j;
    j["version"] = json_layout;
    j["adapters"] = nlohmann::ordered_json::array();
    for (const PortsEntry& e : entries) {
        nlohmann::ordered_json a;
        a["name"] = e.name;
        a["description"] = e.description;
        a["found"] = e.found;
        a["opened"] = e.opened;
        a["refused"] = e.refused ? nlohmann::ordered_json(*e.refused) : nlohmann::ordered_json(nullptr);
        a["answers"] = e.answers;
        a["base"] = e.answers ? nlohmann::ordered_json(e.base) : nlohmann::ordered_json(nullptr);
        a["device"] = e.device;
        a["clip"] = e.clip;
        a["chip_answers"] = e.chip_answers ? nlohmann::ordered_json(*e.chip_answers) : nlohmann::ordered_json(nullptr);
        a["facts"] = e.facts;
        a["notes"] = e.notes;
        j["adapters"].push_back(a);
    }
    return j.dump(2) + "\n";
}

std::string verify_json(const VerifyReport& r) {
    nlohmann::ordered_json j;
    j["version"] = json_layout;
    j["file"] = r.file.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.file);
    j["pager"] = r.pager.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.pager);
    j["outcome"] = r.outcome;
    j["status"] = r.status;
    j["signal"] = r.signal ? nlohmann::ordered_json(*r.signal) : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json words = nlohmann::ordered_json::array();
    for (int n : r.words) words.push_back({{"word", n}, {"pager", r.pager_words[n]}, {"file", r.file_words[n]}});
    j["differences"] = words;
    j["messages"] = r.messages;
    return j.dump(2) + "\n";
}
#else
std::string ports_json(const std::vector<PortsEntry>&) { return ""; }
std::string verify_json(const VerifyReport&) { return ""; }
#endif

}  // namespace vx::cli
