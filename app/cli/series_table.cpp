#include "app/cli/series_table.h"

#include <cctype>
#ifdef VXPROG_HAVE_JSON
#include <nlohmann/json.hpp>

#include "app/cli/json_document.h"
#endif

#include "app/cli/csv.h"
#include "app/cli/decode.h"
#include "app/cli/report_json.h"

namespace vx::cli {

std::vector<SeriesRow> series_rows(const SeriesPlan& plan, const std::vector<int>& pending) {
    std::vector<SeriesRow> rows;
    for (int k : pending) {
        const Fields f = decode(plan.image_of(k));
        SeriesRow r{.position = k, .address = {}, .baud = baud_text(f.baud_bits), .antenna = f.antenna,
                    .polarity = f.negative ? "negative" : "positive", .language = language_text(f.language),
                    .frequency = frequency_text(f), .message = {}};
        for (int s = 0; s < 4; ++s) r.address[static_cast<std::size_t>(s)] = f.address[s];
        for (char& c : r.language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (int line = 0; line < 4; ++line) {
            std::string text = glyphs(f.message[line]);
            text.erase(text.find_last_not_of(' ') + 1);
            r.message[static_cast<std::size_t>(line)] = text;
        }
        rows.push_back(r);
    }
    return rows;
}

std::string series_csv(const SeriesPlan& plan, const std::vector<SeriesRow>& rows) {
    std::vector<std::string> head = {"position"};
    for (int s = 0; s < 4; ++s)
        head.push_back(std::string("address_") + static_cast<char>('a' + s) +
                       (s > 0 && plan.shared(s) ? shared_mark : ""));
    for (const char* n : {"baud", "antenna", "polarity", "language", "frequency", "message"}) head.push_back(n);
    std::string text = csv_line(head);
    for (const SeriesRow& r : rows) {
        std::vector<std::string> row = {std::to_string(r.position)};
        for (std::uint32_t a : r.address) row.push_back(std::to_string(a));
        const std::string message = r.message[0] + "|" + r.message[1] + "|" + r.message[2] + "|" + r.message[3];
        for (const std::string& v : {r.baud, std::to_string(r.antenna), r.polarity, r.language, r.frequency, message})
            row.push_back(v);
        text += csv_line(row);
    }
    return text;
}

#ifdef VXPROG_HAVE_JSON
std::string series_json(const SeriesPlan& plan, const std::vector<SeriesRow>& rows) {
    nlohmann::ordered_json j;
    j["version"] = json_layout;
    j["count"] = plan.count();
    nlohmann::ordered_json shared = nlohmann::ordered_json::array();
    for (int s = 1; s < 4; ++s)
        if (plan.shared(s)) shared.push_back(std::string(1, static_cast<char>('a' + s)));
    j["shared"] = shared;
    j["pagers"] = nlohmann::ordered_json::array();
    for (const SeriesRow& r : rows) {
        nlohmann::ordered_json p;
        p["position"] = r.position;
        for (int s = 0; s < 4; ++s)
            p[std::string("address_") + static_cast<char>('a' + s)] = r.address[static_cast<std::size_t>(s)];
        p["baud"] = r.baud;
        p["antenna"] = r.antenna;
        p["polarity"] = r.polarity;
        p["language"] = r.language;
        p["frequency"] = r.frequency;
        p["message"] = r.message;
        j["pagers"].push_back(p);
    }
    return document_text(j);
}
#else
std::string series_json(const SeriesPlan&, const std::vector<SeriesRow>&) { return ""; }
#endif

}  // namespace vx::cli
