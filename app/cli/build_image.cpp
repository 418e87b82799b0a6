#include "app/cli/build_image.h"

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
    if (v.from) {
        for (int w = 0; w < 60; ++w) image_word(w) = (*v.from)[w];
        unpack_image();
    }
    static const char* const address_options[4] = {"--address-a", "--address-b", "--address-c", "--address-d"};
    for (int a = 0; a < 4; ++a)
        if (v.address[a])
            if (auto why = entry(e, a + 1, address_options[a], *v.address[a], loop1, false)) return why;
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
    if (v.frequency)
        if (auto why = entry(e, 9, "--frequency", *v.frequency, loop1 + 2, true)) return why;
    if (v.message) {
        std::string keys;
        std::size_t start = 0;
        int lines = 0;
        for (;;) {
            const std::size_t bar = v.message->find('|', start);
            std::string line = v.message->substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (++lines > 4) return "--message: at most four lines, separated by |";
            if (line.size() > 16) return "--message: line " + std::to_string(lines) + " is longer than 16 characters";
            for (unsigned char c : line)
                if (c < 32 || c > 126)
                    return "--message: line " + std::to_string(lines) + " holds a character the screen cannot type";
            line.resize(16, ' ');
            keys += line;
            if (bar == std::string::npos) break;
            start = bar + 1;
        }
        e.edit(10, keys + tab, [] { message(); });
    }
    pack_image();
    for (int w = 0; w < 60; ++w) image[w] = static_cast<std::uint16_t>(image_word(w) & 0xFFFF);
    // Words 60 to 63 are never transferred by the screen: kept from the
    // image the settings came from, else erased.
    for (int w = 60; w < 64; ++w) image[w] = v.from ? (*v.from)[w] : 0xFFFF;
    return std::nullopt;
}

}  // namespace vx::cli
