#include "app/cli/show.h"

#include <cstdio>
#ifdef VXPROG_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include "app/cli/decode.h"
#include "app/cli/report_json.h"

namespace vx::cli {
namespace {

std::string marker_text(std::uint16_t marker) {
    if (marker == 0xAAAA) return "0xAAAA, the image marker";
    if (marker == 0x5AA5) return "0x5AA5, the lock marker: the pager is locked";
    return hex4(marker) + ", neither marker: a read refuses this image";
}

std::string counter_text(std::uint32_t have, std::uint32_t expected) {
    return std::to_string(have) + (have == expected ? " (agrees with the frequency)"
                                                    : " (the frequency gives " + std::to_string(expected) + ")");
}

}  // namespace

std::string show_text(const Image& image, const std::string& source) {
    const Fields f = decode(image);
    std::string out = "Image of " + source + "\n";
    out += "word  +0   +1   +2   +3   +4   +5   +6   +7\n";
    for (int row = 0; row < 8; ++row) {
        char head[8];
        std::snprintf(head, sizeof head, "%2d:  ", row * 8);
        out += head;
        for (int k = 0; k < 8; ++k) out += hex4(image[row * 8 + k]).substr(2) + (k < 7 ? " " : "\n");
    }
    static const char* const names[4] = {"A", "B", "C", "D"};
    for (int a = 0; a < 4; ++a) out += std::string("Address ") + names[a] + "         " + std::to_string(f.address[a]) + "\n";
    out += std::string("Baud Rate         ") + baud_text(f.baud_bits) + "\n";
    out += "Antenna Set       " + std::to_string(f.antenna) + "\n";
    out += std::string("Signal Polarity   ") + (f.negative ? "Negative" : "Positive") + "\n";
    out += std::string("Pager Language    ") + language_text(f.language) + "\n";
    out += "Frequency         " + frequency_text(f) + " MHz\n";
    out += "N Counter         " + counter_text(f.n_counter, f.n_expected) + "\n";
    out += "R Counter         " + counter_text(f.r_counter, f.r_expected) + "\n";
    for (int line = 0; line < 4; ++line)
        out += "Greeting line " + std::to_string(line + 1) + "   |" + glyphs(f.message[line]) + "|\n";
    out += "Word 19           " + marker_text(f.marker) + "\n";
    out += "Signature         " + hex4(f.signature) +
           (f.signature_ours ? ", written by this program" : ", not this program's: a read refuses this image") + "\n";
    out += "Checksum          " + hex4(f.checksum) +
           (f.checksum == f.sum ? ", the checksum of words 0 to 16"
                                : ", but words 0 to 16 sum to " + hex4(f.sum)) +
           "\n";
    return out;
}

#ifdef VXPROG_HAVE_JSON
bool json_output() { return true; }

std::string show_json(const Image& image, const std::string& source) {
    const Fields f = decode(image);
    nlohmann::ordered_json j;
    j["version"] = json_layout;
    j["source"] = source;
    j["words"] = std::vector<unsigned>(image.begin(), image.end());
    j["address"] = {{"A", f.address[0]}, {"B", f.address[1]}, {"C", f.address[2]}, {"D", f.address[3]}};
    j["baud_rate"] = f.baud_bits == 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(std::stoi(baud_text(f.baud_bits)));
    j["baud_bits"] = f.baud_bits;
    j["antenna_set"] = f.antenna;
    j["signal_polarity"] = f.negative ? "Negative" : "Positive";
    j["pager_language"] = language_text(f.language);
    j["frequency_mhz"] = frequency_text(f);
    j["n_counter"] = {{"value", f.n_counter}, {"expected", f.n_expected}, {"agrees", f.n_counter == f.n_expected}};
    j["r_counter"] = {{"value", f.r_counter}, {"expected", f.r_expected}, {"agrees", f.r_counter == f.r_expected}};
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const auto& line : f.message)
        lines.push_back({{"text", glyphs(line)}, {"bytes", std::vector<unsigned>(std::begin(line), std::end(line))}});
    j["greeting"] = lines;
    j["marker"] = {{"word", f.marker},
                   {"meaning", f.marker == 0xAAAA ? "image" : f.marker == 0x5AA5 ? "locked" : "none"}};
    j["signature"] = {{"word", f.signature}, {"ours", f.signature_ours}};
    j["checksum"] = {{"word", f.checksum}, {"sum", f.sum}, {"matches", f.checksum == f.sum}};
    return j.dump(2) + "\n";
}
#else
bool json_output() { return false; }
std::string show_json(const Image&, const std::string&) { return ""; }
#endif

}  // namespace vx::cli
