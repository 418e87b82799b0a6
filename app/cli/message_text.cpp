#include "app/cli/message_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/terminal/cp437.h"

namespace vx::cli {
namespace {

std::string code_point(char32_t c) {
    char t[16];
    std::snprintf(t, sizeof t, "U+%04X", static_cast<unsigned>(c));
    return t;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool from_utf8(const std::string& s, std::u32string& out) {
    for (std::size_t k = 0; k < s.size();) {
        const auto b = static_cast<unsigned char>(s[k]);
        int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || k + static_cast<std::size_t>(more) >= s.size() + (more == 0)) return false;
        char32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
        for (int m = 1; m <= more; ++m) {
            const auto n = static_cast<unsigned char>(s[k + m]);
            if ((n & 0xC0) != 0x80) return false;
            c = (c << 6) | (n & 0x3F);
        }
        static constexpr char32_t lowest[4] = {0, 0x80, 0x800, 0x10000};
        if (c < lowest[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        out.push_back(c);
        k += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// Any other encoding goes through iconv to UTF-8 first.
bool from_locale(const std::string& s, std::u32string& out) {
    std::setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return from_utf8(s, out);
    iconv_t cd = iconv_open("UTF-8", codeset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return from_utf8(s, out);
    std::vector<char> in(s.begin(), s.end()), buffer(s.size() * 4 + 4);
    char* ip = in.data();
    char* op = buffer.data();
    std::size_t il = in.size(), ol = buffer.size();
    const bool done = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    return done && from_utf8(std::string(buffer.data(), op), out);
}

}  // namespace

std::optional<std::string> cp437_of_locale_text(const std::string& text, std::string& bytes) {
    std::u32string chars;
    if (!from_locale(text, chars)) return std::string("bytes that are not characters of the locale's encoding");
    bytes.clear();
    for (char32_t c : chars) {
        if (c >= 32 && c < 127) {
            bytes.push_back(static_cast<char>(c));
            continue;
        }
        if (c < 32 || (c >= 0x7F && c < 0xA0))
            return "the control character " + code_point(c);
        int code = -1;
        for (int k = 127; k <= 255 && code < 0; ++k)
            if (platform::term::cp437_glyph(static_cast<std::uint8_t>(k)) == c) code = k;
        if (code < 0)
            return code_point(c) + " '" + platform::term::utf8(c) + "', which the pager's code page 437 does not have";
        bytes.push_back(static_cast<char>(code));
    }
    return std::nullopt;
}

}  // namespace vx::cli
