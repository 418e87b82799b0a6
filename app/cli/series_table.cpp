#include "app/cli/series_table.h"

#include <cctype>

#include "app/cli/csv.h"
#include "app/cli/decode.h"

namespace vx::cli {

void print_series(const SeriesPlan& plan, const std::vector<int>& pending, std::FILE* out) {
    std::vector<std::string> head = {"position"};
    for (int s = 0; s < 4; ++s)
        head.push_back(std::string("address_") + static_cast<char>('a' + s) +
                       (s > 0 && plan.shared(s) ? shared_mark : ""));
    for (const char* n : {"baud", "antenna", "polarity", "language", "frequency", "message"}) head.push_back(n);
    std::fputs(csv_line(head).c_str(), out);
    for (int k : pending) {
        const Fields f = decode(plan.image_of(k));
        std::vector<std::string> row = {std::to_string(k)};
        for (std::uint32_t a : f.address) row.push_back(std::to_string(a));
        std::string language = language_text(f.language);
        for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string message;
        for (int line = 0; line < 4; ++line) {
            std::string text = glyphs(f.message[line]);
            text.erase(text.find_last_not_of(' ') + 1);
            message += (line ? "|" : "") + text;
        }
        for (const std::string& v : {std::string(baud_text(f.baud_bits)), std::to_string(f.antenna),
                                     std::string(f.negative ? "negative" : "positive"), language,
                                     frequency_text(f), message})
            row.push_back(v);
        std::fputs(csv_line(row).c_str(), out);
    }
    std::fflush(out);
}

}  // namespace vx::cli
