#include "image/file_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

namespace vx::image {
namespace {

constexpr std::size_t image_bytes = file_size;
constexpr int image_words = word_count;
// An Intel HEX file of the 128 bytes is about 400 characters; other tools
// may write one byte a record, with comments on none of them.
constexpr std::size_t most_hex_bytes = 64 * 1024;

std::string hex2(unsigned byte) {
    char t[3];
    std::snprintf(t, sizeof t, "%02X", byte & 0xFF);
    return t;
}

std::string line_of(std::size_t line) { return "line " + std::to_string(line); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A blank, a control byte or a byte outside ASCII in a line is named with
// its column, never quoted raw: a CR would move the cursor of the terminal
// that shows the message, and an odd count of digits would hide the real
// cause. An editor's UTF-8 byte-order mark is named as one.
bool mark_at(const std::string& record, std::size_t k) { return record.compare(k, 3, "\xEF\xBB\xBF") == 0; }

// What the byte at k is when it has no place in a record and no printable
// ASCII to show it by.
std::optional<std::string> odd_byte(const std::string& record, std::size_t k) {
    const auto c = static_cast<unsigned char>(record[k]);
    if (c == ' ' || c == '\t') return "a blank";
    if (c == '\r') return "a CR";
    if (mark_at(record, k)) return "a byte-order mark (EF BB BF)";
    if (c < 0x20 || c == 0x7F) return "the control byte \\x" + hex2(c);
    if (c > 0x7F) return "the byte \\x" + hex2(c) + " (not ASCII)";
    return std::nullopt;
}

std::optional<std::string> stray_byte(const std::string& record, std::size_t line) {
    for (std::size_t k = 0; k < record.size(); ++k) {
        const std::optional<std::string> odd = odd_byte(record, k);
        if (!odd) continue;
        const std::string at = line_of(line) + " has " + *odd + " at column " + std::to_string(k + 1);
        const auto c = static_cast<unsigned char>(record[k]);
        if (c == '\r') return at + ": the lines end in CR alone? end each line in LF or CR LF";
        if (mark_at(record, k)) return at + "; save the file without it (as plain ASCII)";
        const bool trailing = (c == ' ' || c == '\t') && record.find_first_not_of(" \t", k) == std::string::npos;
        return at + (trailing ? ", after the record" : "") + "; a record is ':' and hex digits only";
    }
    return std::nullopt;
}

std::string bytes_span(int first, int last) {
    return first == last ? "byte 0x" + hex2(static_cast<unsigned>(first))
                         : "bytes 0x" + hex2(static_cast<unsigned>(first)) + " to 0x" + hex2(static_cast<unsigned>(last));
}

std::string encode_hex(const std::array<unsigned char, image_bytes>& bytes) {
    std::string text;
    for (std::size_t at = 0; at < image_bytes; at += 16) {
        unsigned sum = 16 + static_cast<unsigned>(at);
        text += ":10" + hex2(static_cast<unsigned>(at >> 8)) + hex2(static_cast<unsigned>(at)) + "00";
        for (std::size_t k = 0; k < 16; ++k) {
            text += hex2(bytes[at + k]);
            sum += bytes[at + k];
        }
        text += hex2(0x100 - (sum & 0xFF)) + "\n";
    }
    return text + ":00000001FF\n";
}

std::optional<std::string> decode_hex(const std::string& text, std::array<unsigned char, image_bytes>& bytes) {
    if (text.size() > most_hex_bytes) return "is more than 65536 bytes, too long for the Intel HEX of 128 bytes";
    std::array<std::size_t, image_bytes> line_at{};  // the line that gave each byte; 0: none yet
    bool ended = false;
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string record = text.substr(start, stop - start);
        start = stop + 1;
        ++line;
        if (!record.empty() && record.back() == '\r') record.pop_back();
        if (record.empty()) {
            if (!ended) return line_of(line) + " is empty; every line before the end record is a record";
            continue;
        }
        if (ended) return line_of(line) + " comes after the end record";
        // A blank or a mark at column 1 is named as anywhere else.
        if (record[0] != ':' && record[0] != ' ' && record[0] != '\t' && !mark_at(record, 0)) {
            const std::optional<std::string> odd = odd_byte(record, 0);
            return line_of(line) + " does not start with ':'" + (odd ? " but with " + *odd : "");
        }
        if (auto why = stray_byte(record, line)) return why;
        if (record.size() % 2 == 0 || record.size() < 11)
            return line_of(line) + " is not a record: " + std::to_string(record.size() - 1) +
                   " characters after ':', where a record has an even number of hex digits, at least 10";
        std::vector<unsigned> field;
        for (std::size_t k = 1; k < record.size(); k += 2) {
            const int hi = hex_digit(record[k]), lo = hex_digit(record[k + 1]);
            if (hi < 0 || lo < 0) return line_of(line) + " holds '" + record.substr(k, 2) + "', not a hex byte";
            field.push_back(static_cast<unsigned>(hi * 16 + lo));
        }
        const unsigned count = field[0], address = field[1] * 256 + field[2], type = field[3];
        if (field.size() != count + 5)
            return line_of(line) + ": the record says " + std::to_string(count) + " data bytes but holds " +
                   std::to_string(field.size() - 5);
        unsigned sum = 0;
        for (unsigned b : field) sum += b;
        if ((sum & 0xFF) != 0) {
            unsigned without = 0;
            for (std::size_t k = 0; k + 1 < field.size(); ++k) without += field[k];
            return line_of(line) + ": checksum 0x" + hex2(field.back()) + ", the record's bytes give 0x" +
                   hex2(0x100 - (without & 0xFF));
        }
        switch (type) {
        case 0x00:
            for (unsigned k = 0; k < count; ++k) {
                const unsigned at = address + k;
                if (at >= image_bytes)
                    return line_of(line) + ": byte address 0x" + hex2(at >> 8) + hex2(at) +
                           " is past the EEPROM's 128 bytes (0x0000 to 0x007F)";
                if (line_at[at])
                    return line_of(line) + ": byte 0x" + hex2(at) + " was already given on " + line_of(line_at[at]);
                line_at[at] = line;
                bytes[at] = static_cast<unsigned char>(field[4 + k]);
            }
            break;
        case 0x01:
            if (count != 0) return line_of(line) + ": the end record holds data";
            ended = true;
            break;
        case 0x02:
        case 0x04:
            if (count != 2) return line_of(line) + ": an extended address record holds 2 bytes";
            if (field[4] != 0 || field[5] != 0)
                return line_of(line) + ": extended " + (type == 2 ? "segment" : "linear") + " address 0x" +
                       hex2(field[4]) + hex2(field[5]) + "; the EEPROM's bytes are at 0x00 to 0x7F, base 0 only";
            break;
        default:
            return line_of(line) + ": record type 0x" + hex2(type) +
                   (type == 3 || type == 5 ? " (a start address) has no place in an EEPROM image"
                                           : " is not an Intel HEX record type");
        }
    }
    if (!ended) return "has no end record (:00000001FF)";
    for (int at = 0; at < static_cast<int>(image_bytes); ++at) {
        if (line_at[static_cast<std::size_t>(at)]) continue;
        int last = at;
        while (last + 1 < static_cast<int>(image_bytes) && !line_at[static_cast<std::size_t>(last + 1)]) ++last;
        return "lacks " + bytes_span(at, last) + "; all 128 bytes, 0x00 to 0x7F, must be given";
    }
    return std::nullopt;
}

}  // namespace

const char* format_name(FileFormat format) {
    switch (format) {
    case FileFormat::raw_le: return "raw-le";
    case FileFormat::ihex: return "ihex";
    default: return "raw";
    }
}

std::optional<FileFormat> parse_format(const std::string& text) {
    for (FileFormat f : {FileFormat::raw, FileFormat::raw_le, FileFormat::ihex})
        if (text == format_name(f)) return f;
    return std::nullopt;
}

FileFormat format_of(const std::string& path, std::optional<FileFormat> given) {
    if (given) return *given;
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".hex" ? FileFormat::ihex : FileFormat::raw;
}

std::string encode_file(const Words& image, FileFormat format) {
    std::array<unsigned char, image_bytes> bytes{};
    const bool swapped = format == FileFormat::raw_le;
    for (int n = 0; n < image_words; ++n) {
        const auto hi = static_cast<unsigned char>(image[n] >> 8), lo = static_cast<unsigned char>(image[n] & 0xFF);
        bytes[2 * n] = swapped ? lo : hi;
        bytes[2 * n + 1] = swapped ? hi : lo;
    }
    if (format == FileFormat::ihex) return encode_hex(bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> decode_file(const std::string& data, FileFormat format, Words& image) {
    std::array<unsigned char, image_bytes> bytes{};
    if (format == FileFormat::ihex) {
        if (auto why = decode_hex(data, bytes)) return "is not an Intel HEX image of the EEPROM: " + *why;
    } else {
        if (data.size() != image_bytes)
            return std::string("is ") + (data.size() > image_bytes ? "more than 128" : std::to_string(data.size())) +
                   (data.size() == 1 ? " byte" : " bytes") +
                   (format == FileFormat::raw ? "; an image is 128 bytes, 64 words high byte first"
                                              : "; a raw-le image is 128 bytes, 64 words low byte first");
        std::copy(data.begin(), data.end(), bytes.begin());
    }
    const bool swapped = format == FileFormat::raw_le;
    for (int n = 0; n < image_words; ++n) {
        const unsigned first = bytes[2 * n], second = bytes[2 * n + 1];
        image[n] = static_cast<std::uint16_t>(swapped ? second << 8 | first : first << 8 | second);
    }
    return std::nullopt;
}

std::size_t most_bytes(FileFormat format) { return format == FileFormat::ihex ? most_hex_bytes : image_bytes; }

}  // namespace vx::image
