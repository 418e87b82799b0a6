#include "app/cli/build_image.h"

#include <algorithm>
#include <vector>

#include "app/cli/decode.h"
#include "app/cli/message_text.h"
#include "app/cli/typist.h"
#include "core/core.h"
#include "edit/edit.h"
#include "eeprom/eeprom.h"
#include "platform/lines/port_face.h"
#include "platform/machine.h"
#include "vxprog/conio.h"
#include "vxprog/pc_keys.h"

namespace vx::cli {
namespace {

constexpr char enter = key::enter, tab = key::tab;

// The editor's refusal on row 19, without its leading blanks and "ERROR !".
std::string row19(const platform::CellScreen& screen) {
    std::string text;
    for (int x = 1; x <= 80; ++x) text += static_cast<char>(screen.at(x, 19).ch);
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    if (first == std::string::npos) return "";
    text = text.substr(first, last - first + 1);
    if (text.rfind("ERROR !", 0) == 0) text = text.substr(text.find_first_not_of(' ', 7));
    return text;
}

struct Editing {
    Typist typist;
    platform::PortFace nothing{{}};
    platform::VirtualClock clock;
    platform::Machine machine{typist, nothing, clock};
    platform::MachineScope scope{machine};

    // Runs one editor on field with keys; returns its refusal, or "".
    template <typename Editor>
    std::string edit(int field, const std::string& keys, Editor editor) {
        typist.clear();
        typist.type(keys);
        window(1, 1, 80, 25);
        gotoxy(1, 19);
        clreol();
        list = static_cast<std::int16_t>(field);
        try {
            editor();
        } catch (const platform::ProcessExit&) {
            const std::string why = row19(machine.screen);
            return why.empty() ? "the editor did not take it" : why;
        }
        return row19(machine.screen);
    }
};

std::optional<std::string> entry(Editing& e, int field, const char* option, const std::string& text, int width,
                                 bool point) {
    bool good = !text.empty() && static_cast<int>(text.size()) <= width && text[0] >= '0' && text[0] <= '9';
    for (char c : text) good = good && ((c >= '0' && c <= '9') || (point && c == '.'));
    if (!good)
        return std::string(option) + " " + text + ": give " + (point ? "the frequency in MHz, e.g. 439.9875" : "a number") +
               ", at most " + std::to_string(width) + " characters as the screen takes them";
    const std::string why = e.edit(field, text.substr(1) + enter, [&] { number_input(text[0], width); });
    if (!why.empty()) return std::string(option) + " " + text + ": " + why;
    return std::nullopt;
}

// An option field is stepped with Space on the screen, one state after the
// next, until it shows the value asked for.
template <typename State>
std::optional<std::string> step_to(Editing& e, int field, const char* option, const std::string& text,
                                   State state, int wanted, int states) {
    for (int k = 0; k <= states && state() != wanted; ++k) e.edit(field, "", [] { spf_value(); });
    if (state() != wanted) return std::string(option) + " " + text + ": the field cannot be stepped to it";
    return std::nullopt;
}

// The frequencies whose counters the synthesizer takes (N 4032 to 262143)
// and the three integer digits of the field can hold, in 0.1 kHz.
constexpr long lowest_frequency = 718000, highest_frequency = 9999999;
const char* const frequency_range = "give MHz from 71.8 to 999.9999, at most four decimals as the pager stores them";

// A frequency in MHz as the field takes it: three integer digits, the
// point, four decimals ("1.5" is 001.5000). Nothing is rounded: a fifth
// decimal would not be stored, so it is refused. value is in 0.1 kHz.
std::optional<std::string> frequency_field(const std::string& text, std::string& field, long& value) {
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
    bool digits = !whole.empty();
    for (char c : whole + decimals) digits = digits && c >= '0' && c <= '9';
    if (!digits) return "--frequency " + text + ": " + frequency_range;
    if (decimals.size() > 4) return "--frequency " + text + ": more decimals than the pager stores; " + frequency_range;
    const std::size_t first = std::min(whole.find_first_not_of('0'), whole.size());
    if (whole.size() - first > 3) return "--frequency " + text + " is out of range: " + frequency_range;
    const std::string three = std::string(3 - (whole.size() - first), '0') + whole.substr(first);
    const std::string four = decimals + std::string(4 - decimals.size(), '0');
    value = std::stol(three + four);
    if (value < lowest_frequency || value > highest_frequency)
        return "--frequency " + text + " is out of range: " + frequency_range;
    field = three + "." + four;
    return std::nullopt;
}

int index_of(const std::string& text, std::initializer_list<const char*> names) {
    int k = 0;
    for (const char* n : names) {
        if (text == n) return k;
        ++k;
    }
    return -1;
}

}  // namespace

std::optional<std::string> build_image(const ImageValues& v, Image& image) {
    Editing e;
    reset_state();
    ImageValues given = v;
    if (v.from) {
        // Every value the file carries is checked as if it had been given,
        // and the counters follow from its frequency, never from the file.
        const Fields f = decode(*v.from);
        for (int a = 0; a < 4; ++a)
            if (!given.address[a]) given.address[a] = std::to_string(f.address[a]);
        if (!given.baud && f.baud_bits == 0) return "--from: word 16 holds no baud rate (bits 4 and 5 are 00)";
        if (!given.frequency) {
            if ((*v.from)[12] & 0xF000)
                return "--from: word 12 is " + hex4((*v.from)[12]) + ": bits 12 to 15 hold no digit of a frequency";
            std::string text;
            for (int k = 0; k < 8; ++k) {
                if (k == 3) {
                    text += '.';
                    continue;
                }
                if (f.digits[k] > 9)
                    return "--from: the frequency in words 12 and 13 holds a nibble " + std::to_string(f.digits[k]) +
                           ", not a digit";
                text += static_cast<char>('0' + f.digits[k]);
            }
            given.frequency = text;
        }
        if (!given.message)
            for (int line = 0; line < 4; ++line)
                for (std::uint8_t c : f.message[line])
                    if (c < 32)
                        return "--from: line " + std::to_string(line + 1) + " of the message holds the control code " +
                               std::to_string(c);
        for (int w = 0; w < 60; ++w) image_word(w) = (*v.from)[w];
        unpack_image();
    }
    std::string frequency_typed;
    long frequency_wanted = 0;
    if (given.frequency)
        if (auto why = frequency_field(*given.frequency, frequency_typed, frequency_wanted))
            return v.frequency ? *why : "--from: " + *why;
    static const char* const address_options[4] = {"--address-a", "--address-b", "--address-c", "--address-d"};
    for (int a = 0; a < 4; ++a)
        if (given.address[a])
            if (auto why = entry(e, a + 1, address_options[a], *given.address[a], loop1, false))
                return v.address[a] ? *why : "--from: " + *why;
    if (v.baud) {
        const int b = index_of(*v.baud, {"2400", "512", "1200"});
        if (b < 0) return "--baud " + *v.baud + ": give 512, 1200 or 2400";
        if (auto why = step_to(e, 5, "--baud", *v.baud, [] { return int{code.baud_rate}; }, 0x10 * (b + 1), 3))
            return why;
    }
    if (v.antenna) {
        const int a = index_of(*v.antenna, {"0", "1"});
        if (a < 0) return "--antenna " + *v.antenna + ": give 0 or 1";
        if (auto why = step_to(e, 6, "--antenna", *v.antenna, [] { return code.beep_tone & 1; }, a, 1)) return why;
    }
    if (v.polarity) {
        const int p = index_of(*v.polarity, {"positive", "negative"});
        if (p < 0) return "--polarity " + *v.polarity + ": give positive or negative";
        if (auto why = step_to(e, 7, "--polarity", *v.polarity, [] { return int{code.polarity}; }, p * 0x80, 1))
            return why;
    }
    if (v.language) {
        const int l = index_of(*v.language,
                               {"english", "france", "german", "spanish", "swedish", "italian", "russian", "latin"});
        if (l < 0) return "--language " + *v.language + ": give english, france, german, spanish, swedish, italian, russian or latin";
        if (auto why = step_to(e, 8, "--language", *v.language, [] { return int{code.language}; }, l, 8))
            return why;
    }
    if (given.frequency)
        if (auto why = entry(e, 9, "--frequency", frequency_typed, loop1 + 2, true)) return why;
    if (v.message) {
        struct Glyph {
            int line, column;
            std::uint32_t code;
        };
        std::vector<Glyph> beyond;
        std::string keys;
        std::size_t start = 0;
        int lines = 0;
        for (;;) {
            const std::size_t bar = v.message->find('|', start);
            std::string line = v.message->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (++lines > 4) return "--message: at most four lines, separated by |";
            std::string bytes;
            if (auto why = cp437_of_locale_text(line, bytes))
                return "--message: line " + std::to_string(lines) + " holds " + *why;
            if (bytes.size() > 16)
                return "--message: line " + std::to_string(lines) + " is longer than 16 characters";
            bytes.resize(16, ' ');
            for (int k = 0; k < 16; ++k) {
                const auto c = static_cast<unsigned char>(bytes[k]);
                // The screen's editor types 32 to 126; the glyphs above go
                // into the record the way a read would put them there.
                keys += c <= 126 ? static_cast<char>(c) : ' ';
                if (c > 126) beyond.push_back({lines - 1, k, c});
            }
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        e.edit(10, keys + tab, [] { message(); });
        for (const Glyph& g : beyond) code.message[g.line][g.column] = g.code;
    }
    pack_image();
    for (int w = 0; w < 60; ++w) image[w] = static_cast<std::uint16_t>(image_word(w) & 0xFFFF);
    // What was built must decode to what was asked: the frequency's digits,
    // and counters that agree with them.
    const Fields built = decode(image);
    if (given.frequency) {
        long got = 0;
        for (int k : {0, 1, 2, 4, 5, 6, 7}) got = got * 10 + built.digits[k];
        if (got != frequency_wanted || built.n_counter != built.n_expected || built.r_counter != built.r_expected)
            return "--frequency " + *given.frequency + ": the image built holds " + frequency_text(built) +
                   " MHz with N " + std::to_string(built.n_counter) + " and R " + std::to_string(built.r_counter) +
                   ", not the value given; " + frequency_range;
    }
    // Words 60 to 63 are never transferred by the screen: kept from the
    // image the settings came from, else erased.
    for (int w = 60; w < 64; ++w) image[w] = v.from ? (*v.from)[w] : 0xFFFF;
    return std::nullopt;
}

}  // namespace vx::cli
