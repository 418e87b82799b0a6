#include "app/cli/build_image.h"

#include <array>
#include <vector>

#include "app/cli/decode.h"
#include "app/cli/editors.h"
#include "app/cli/message_text.h"
#include "core/core.h"
#include "eeprom/eeprom.h"

namespace vx::cli {
namespace {

using Why = std::optional<std::string>;

// A value that came from the --from file, not from its option, is refused as
// the file's.
Why from_file(bool given, Why why) {
    if (why && !given) return "--from: " + *why;
    return why;
}

// The bottom of the range is the synthesizer's (71.8 MHz gives N 4032, the
// lowest it takes), which the frequency entry judges; the top is what the
// field's three integer digits hold.
const char* const frequency_range = "give MHz from 71.8 to 999.9999, at most four decimals as the pager stores them";

// The command line's words for what an entry refused of text given to
// option. N and R are the synthesizer's, not the user's, so their refusal is
// said as the range of MHz.
std::string refused(const char* option, const std::string& text, std::optional<refusal> why) {
    const std::string given = std::string(option) + " " + text;
    if (!why) return given + ": the editor did not take it";
    if (*why == refusal::address) return given + ": " + refusal_text();
    return given + " is out of range: " + frequency_range;
}

// The frequency of words 12 and 13 as it would be given, "931.1625".
Why frequency_of_file(const Image& from, const Fields& f, std::string& text) {
    if (from[12] & 0xF000) return "--from: word 12 is " + hex4(from[12]) + ": bits 12 to 15 hold no digit of a frequency";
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
    return std::nullopt;
}

// The settings start from the file's. Every value it carries that was not
// given is taken as if it had been, so that it is checked as a value given
// would be; the counters follow from its frequency, never from the file.
Why take_file(const Image& from, ImageValues& given) {
    const Fields f = decode(from);
    for (int a = 0; a < 4; ++a)
        if (!given.address[a]) given.address[a] = std::to_string(f.address[a]);
    if (!given.baud && f.baud_bits == 0) return "--from: word 16 holds no baud rate (bits 4 and 5 are 00)";
    if (!given.frequency) {
        std::string text;
        if (auto why = frequency_of_file(from, f, text)) return why;
        given.frequency = text;
    }
    if (!given.message)
        for (int line = 0; line < 4; ++line)
            for (std::uint8_t c : f.message[line])
                if (c < 32)
                    return "--from: line " + std::to_string(line + 1) + " of the message holds the control code " +
                           std::to_string(c);
    for (int w = 0; w < 60; ++w) image_word(w) = from[w];
    unpack_image();
    return std::nullopt;
}

// The keys of an address entry: at most its seven digits.
Why address_shape(const char* option, const std::string& text) {
    bool good = !text.empty() && static_cast<int>(text.size()) <= loop1;
    for (char c : text) good = good && c >= '0' && c <= '9';
    if (good) return std::nullopt;
    return std::string(option) + " " + text + ": give a number, at most " + std::to_string(loop1) +
           " characters as the screen takes them";
}

Why enter_addresses(Editors& e, const ImageValues& v, const ImageValues& given) {
    static const char* const options[4] = {"--address-a", "--address-b", "--address-c", "--address-d"};
    for (int a = 0; a < 4; ++a) {
        if (!given.address[a]) continue;
        const std::string& text = *given.address[a];
        Why why = address_shape(options[a], text);
        if (!why) {
            const auto entered = e.enter(a + 1, text, loop1);
            if (entered != refusal::none) why = refused(options[a], text, entered);
        }
        if (why) return from_file(v.address[a].has_value(), why);
    }
    return std::nullopt;
}

// A frequency in MHz as the field takes it: three integer digits, the
// point, four decimals ("1.5" is 001.5000). Nothing is rounded: a fifth
// decimal would not be stored, so it is refused. A comma is the point too,
// as the frequency entry takes it ("439,9875").
Why frequency_field(const std::string& text, std::string& field) {
    const std::size_t point = text.find_first_of(".,");
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? "" : text.substr(point + 1);
    bool digits = !whole.empty();
    for (char c : whole + decimals) digits = digits && c >= '0' && c <= '9';
    if (!digits) return "--frequency " + text + ": " + frequency_range;
    if (decimals.size() > 4) return "--frequency " + text + ": more decimals than the pager stores; " + frequency_range;
    const std::size_t first = std::min(whole.find_first_not_of('0'), whole.size());
    if (whole.size() - first > 3) return "--frequency " + text + " is out of range: " + frequency_range;
    field = std::string(3 - (whole.size() - first), '0') + whole.substr(first) + "." + decimals +
            std::string(4 - decimals.size(), '0');
    return std::nullopt;
}

Why enter_frequency(Editors& e, const std::string& given, const std::string& field) {
    // The field is two places wider than an address's: the point and a fifth
    // decimal.
    const auto why = e.enter(9, field, loop1 + 2);
    if (why != refusal::none) return refused("--frequency", given, why);
    return std::nullopt;
}

// An option field is stepped with Space, one state after the next, until it
// shows the state asked for.
struct OptionField {
    const char* option;
    std::optional<std::string> ImageValues::*value;
    int field;
    std::array<const char*, 8> names;  // by the order of their states; the states are a cycle of these
    const char* give;
    int (*state)();
    int (*state_of)(int name);
};

constexpr OptionField option_fields[] = {
    {"--baud", &ImageValues::baud, 5, {"2400", "512", "1200"}, "512, 1200 or 2400",
     [] { return int{code.baud_rate}; }, [](int k) { return 0x10 * (k + 1); }},
    {"--antenna", &ImageValues::antenna, 6, {"0", "1"}, "0 or 1",
     [] { return code.beep_tone & 1; }, [](int k) { return k; }},
    {"--polarity", &ImageValues::polarity, 7, {"positive", "negative"}, "positive or negative",
     [] { return int{code.polarity}; }, [](int k) { return k * 0x80; }},
    {"--language", &ImageValues::language, 8,
     {"english", "france", "german", "spanish", "swedish", "italian", "russian", "latin"},
     "english, france, german, spanish, swedish, italian, russian or latin",
     [] { return int{code.language}; }, [](int k) { return k; }},
};

Why step_option(Editors& e, const OptionField& o, const std::string& text) {
    int name = 0;
    while (name < 8 && o.names[name] && text != o.names[name]) ++name;
    if (name == 8 || !o.names[name]) return std::string(o.option) + " " + text + ": give " + o.give;
    const int wanted = o.state_of(name);
    for (int k = 0; k < 8 && o.names[k] && o.state() != wanted; ++k) e.step(o.field);
    if (o.state() != wanted) return std::string(o.option) + " " + text + ": the field cannot be stepped to it";
    return std::nullopt;
}

Why step_options(Editors& e, const ImageValues& v) {
    for (const OptionField& o : option_fields)
        if (const auto& text = v.*o.value)
            if (auto why = step_option(e, o, *text)) return why;
    return std::nullopt;
}

// A character of the message that the screen's editor cannot type.
struct Glyph {
    int line, column;
    std::uint32_t code;
};

// The keys that overtype the four lines with the lines of message, "|"
// between them, each filled with blanks to 16 characters.
Why message_keys(const std::string& message, std::string& keys, std::vector<Glyph>& beyond) {
    std::size_t start = 0;
    for (int line = 1;; ++line) {
        if (line > 4) return "--message: at most four lines, separated by |";
        const std::size_t bar = message.find('|', start);
        std::string bytes;
        if (auto why = cp437_of_locale_text(message.substr(start, bar == std::string::npos ? bar : bar - start), bytes))
            return "--message: line " + std::to_string(line) + " holds " + *why;
        if (bytes.size() > 16) return "--message: line " + std::to_string(line) + " is longer than 16 characters";
        bytes.resize(16, ' ');
        for (int k = 0; k < 16; ++k) {
            const auto c = static_cast<unsigned char>(bytes[k]);
            // The screen's editor types 32 to 126; the glyphs above go
            // into the record the way a read would put them there.
            keys += c <= 126 ? static_cast<char>(c) : ' ';
            if (c > 126) beyond.push_back({line - 1, k, c});
        }
        if (bar == std::string::npos) return std::nullopt;
        start = bar + 1;
    }
}

Why enter_message(Editors& e, const std::string& message) {
    std::string keys;
    std::vector<Glyph> beyond;
    if (auto why = message_keys(message, keys, beyond)) return why;
    e.type_message(keys);
    for (const Glyph& g : beyond) code.message[g.line][g.column] = g.code;
    return std::nullopt;
}

// Packed as F1 packs the settings. Words 60 to 63 are never transferred by
// the screen: kept from the image the settings came from, else erased.
void pack(const std::optional<Image>& from, Image& image) {
    pack_image();
    for (int w = 0; w < 60; ++w) image[w] = static_cast<std::uint16_t>(image_word(w) & 0xFFFF);
    for (int w = 60; w < 64; ++w) image[w] = from ? (*from)[w] : 0xFFFF;
}

}  // namespace

// In the order of the fields, as an operator would go through them; a
// frequency that cannot be typed is refused before anything is.
std::optional<std::string> build_image(const ImageValues& v, Image& image) {
    Editors e;
    ImageValues given = v;
    if (v.from)
        if (auto why = take_file(*v.from, given)) return why;
    std::string frequency;
    if (given.frequency)
        if (auto why = frequency_field(*given.frequency, frequency)) return from_file(v.frequency.has_value(), why);
    if (auto why = enter_addresses(e, v, given)) return why;
    if (auto why = step_options(e, v)) return why;
    if (given.frequency)
        if (auto why = enter_frequency(e, *given.frequency, frequency))
            return from_file(v.frequency.has_value(), why);
    if (v.message)
        if (auto why = enter_message(e, *v.message)) return why;
    pack(v.from, image);
    return std::nullopt;
}

}  // namespace vx::cli
