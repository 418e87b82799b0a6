#include "platform/terminal/key_decoder.h"

#include <algorithm>

#include "vxprog/pc_keys.h"

namespace vx::platform::term {
namespace {

constexpr std::uint8_t esc = 0x1B;
// What ends a bracketed paste.
constexpr char paste_end[] = "\033[201~";
constexpr std::size_t paste_end_length = sizeof paste_end - 1;
constexpr int paste_begins = 200;
// A character of a paste that the code page lacks.
constexpr char no_character = 127;

bool parameter_byte(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool intermediate_byte(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool final_byte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The parameters of a key sequence: at most two numbers split by ';' (the
// key, then 1 + the modifier bits). Anything else makes it no key.
struct Parameters {
    int count = 0;
    int value[2] = {0, 0};
};

std::optional<Parameters> parse_parameters(const std::uint8_t* p, std::size_t n) {
    Parameters out;
    if (n == 0) return out;
    out.count = 1;
    bool digits = false;
    for (std::size_t k = 0; k < n; ++k) {
        if (p[k] == ';') {
            if (!digits || out.count == 2) return std::nullopt;
            out.count = 2;
            digits = false;
        } else if (p[k] >= '0' && p[k] <= '9') {
            int& v = out.value[out.count - 1];
            if (v > 1000) return std::nullopt;
            v = v * 10 + (p[k] - '0');
            digits = true;
        } else {
            return std::nullopt;  // private markers and sub-parameters: no key of ours
        }
    }
    if (!digits) return std::nullopt;
    return out;
}

// The parameters of a sequence that ended with its final byte (ESC, the
// introducer, the parameters, the final); nothing when it outgrew the buffer
// or its parameters do not parse, and it is then dropped.
std::optional<Parameters> ended_parameters(bool overflow, const std::uint8_t* sequence, std::size_t length) {
    if (overflow) return std::nullopt;
    return parse_parameters(sequence + 2, length - 3);
}

// xterm's modifier parameter, 1 + Shift 1 + Alt 2 + Ctrl 4; Meta and the
// rest have no PC code.
std::optional<unsigned> modifiers_of(int parameter) {
    if (parameter < 1 || parameter > 8) return std::nullopt;
    return static_cast<unsigned>(parameter - 1);
}

std::optional<Named> tilde_key(int number) {
    switch (number) {
    case 1: case 7: return Named::home;
    case 2: return Named::insert;
    case 3: return Named::del;
    case 4: case 8: return Named::end;
    case 5: return Named::page_up;
    case 6: return Named::page_down;
    case 11: case 12: case 13: case 14: case 15:
        return static_cast<Named>(static_cast<int>(Named::f1) + number - 11);
    case 17: case 18: case 19: case 20: case 21:
        return static_cast<Named>(static_cast<int>(Named::f6) + number - 17);
    case 23: return Named::f11;
    case 24: return Named::f12;
    default: return std::nullopt;
    }
}

// The final letter of the cursor keys, Home and End, and F1 to F4.
std::optional<Named> letter_key(std::uint8_t final) {
    switch (final) {
    case 'A': return Named::up;
    case 'B': return Named::down;
    case 'C': return Named::right;
    case 'D': return Named::left;
    case 'H': return Named::home;
    case 'F': return Named::end;
    case 'P': return Named::f1;
    case 'Q': return Named::f2;
    case 'R': return Named::f3;
    case 'S': return Named::f4;
    default: return std::nullopt;
    }
}

bool function_letter(std::uint8_t final) { return final >= 'P' && final <= 'S'; }

}  // namespace

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}

KeyDecoder::KeyDecoder(const Options& options) : options_(options) {
    if (options_.delay_ms < 0) options_.delay_ms = 0;
    delay_ms_ = options_.delay_ms;
}

void KeyDecoder::learn_gap(std::int64_t gap_ms) {
    const std::int64_t ceiling = std::max(longest_delay_ms, options_.delay_ms);
    const std::int64_t wanted = std::min(2 * std::max<std::int64_t>(gap_ms, 0), ceiling);
    if (wanted > delay_ms_) delay_ms_ = static_cast<int>(wanted);
}

void KeyDecoder::await_answer(std::int64_t until_ms) { answer_until_ms_ = until_ms; }

int KeyDecoder::pasted(char* out, std::size_t size) const {
    if (paste_kept_length_ < 0) return -1;
    const auto n = std::min(static_cast<std::size_t>(paste_kept_length_), size);
    std::copy_n(paste_kept_, n, out);
    return static_cast<int>(n);
}

int KeyDecoder::delay_from(const char* escdelay) {
    if (escdelay == nullptr || *escdelay == '\0') return default_delay_ms;
    int ms = 0;
    for (const char* c = escdelay; *c; ++c) {
        if (*c < '0' || *c > '9' || ms > 100'000'000) return default_delay_ms;
        ms = ms * 10 + (*c - '0');
    }
    return ms;
}

void KeyDecoder::add_sequence(std::string_view bytes, Named key) {
    if (bytes.size() < 2 || bytes.size() > max_listed_length || static_cast<std::uint8_t>(bytes[0]) != esc) return;
    if (bytes.size() == 3 && bytes[1] == 'O' && is_keypad_final(static_cast<std::uint8_t>(bytes[2]))) return;
    if (listed_count_ == max_listed) return;
    Listed& l = listed_[listed_count_++];
    for (std::size_t k = 0; k < bytes.size(); ++k) l.bytes[k] = static_cast<std::uint8_t>(bytes[k]);
    l.length = static_cast<std::uint8_t>(bytes.size());
    l.key = key;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (state_ == State::idle || state_ == State::utf8) return std::nullopt;
    // A paste is cut short only by a terminal that stopped sending.
    if (state_ == State::paste) return last_ms_ + longest_delay_ms;
    if (answer_until_ms_ > 0 && state_ != State::mouse)
        return std::max(last_ms_ + delay_ms_, std::min(last_ms_ + answer_split_ms, answer_until_ms_));
    return last_ms_ + delay_ms_;
}

void KeyDecoder::feed(std::uint8_t byte, std::int64_t now_ms) {
    if (const auto due = deadline(); due && now_ms > *due) expire(now_ms);
    if (answer_until_ms_ > 0 && now_ms > answer_until_ms_) answer_until_ms_ = 0;
    const bool within_key = state_ == State::escape || state_ == State::csi || state_ == State::csi_bracket ||
                            state_ == State::ss3 || state_ == State::listed;
    if (within_key) gap_ms_ = std::max(gap_ms_, now_ms - last_ms_);
    last_ms_ = now_ms;
    switch (state_) {
    case State::idle: start(byte); break;
    case State::escape: in_escape(byte); break;
    case State::csi: in_csi(byte); break;
    case State::csi_bracket: in_csi_bracket(byte); break;
    case State::ss3: in_ss3(byte); break;
    case State::listed: in_listed(byte); break;
    case State::utf8: in_utf8(byte); break;
    case State::mouse: in_mouse(); break;
    case State::paste: in_paste(byte); break;
    }
}

void KeyDecoder::expire(std::int64_t now_ms) {
    const auto due = deadline();
    if (answer_until_ms_ > 0 && now_ms >= answer_until_ms_) answer_until_ms_ = 0;
    if (!due || now_ms < *due) return;
    switch (state_) {
    case State::escape:
        if (!alt_) {
            late_watch_ = true;
            late_esc_ms_ = last_ms_;
        }
        finish_with(alt_ ? Key{0, 1, false} : Key{27, 0, false});  // Alt+Esc, Esc
        break;
    case State::paste:
        end_paste();
        break;
    case State::csi:
    case State::ss3:
        // ESC [ or ESC O and nothing more: Alt+[ or Alt+O.
        finish_with(length_ == 2 ? alt_key_of_byte(sequence_[1]) : std::nullopt);
        break;
    case State::listed:
        finish_with(length_ == 2 ? alt_key_of_byte(sequence_[1]) : std::nullopt);
        break;
    default:
        finish_with(std::nullopt);
        break;
    }
}

std::optional<Key> KeyDecoder::next() {
    if (count_ == 0) return std::nullopt;
    const Key k = queue_[head_];
    head_ = (head_ + 1) % queue_size;
    --count_;
    return k;
}

void KeyDecoder::discard() {
    count_ = 0;
    head_ = 0;
    dropping_ = state_ != State::idle;
}

void KeyDecoder::push(const Key& key) {
    if (count_ == queue_size) return;  // as the PC's keyboard buffer: a full buffer takes no more
    queue_[(head_ + count_) % queue_size] = key;
    ++count_;
}

void KeyDecoder::finish_with(std::optional<Key> key) {
    if (late_ && !dropping_) {
        // Not the rest of a key after all: the bytes after the Esc were typed.
        for (std::size_t k = 1; k < length_; ++k)
            if (const auto typed = key_of_byte(sequence_[k])) push(*typed);
        key.reset();
    }
    if (key && !dropping_) push(*key);
    dropping_ = false;
    late_ = false;
    gap_ms_ = 0;
    state_ = State::idle;
    length_ = 0;
    overflow_ = false;
    alt_ = false;
}

void KeyDecoder::finish_named(Named key, unsigned modifiers) {
    if (overflow_) {
        finish_with(std::nullopt);
        return;
    }
    finish_with(named_key(key, modifiers | (alt_ ? alt : 0u)));
}

bool KeyDecoder::append(std::uint8_t byte) {
    if (length_ == max_sequence) {
        overflow_ = true;  // a runaway sequence: kept track of, dropped at its end
        return false;
    }
    sequence_[length_++] = byte;
    return true;
}

const KeyDecoder::Listed* KeyDecoder::listed_match() const {
    if (overflow_) return nullptr;
    for (std::size_t k = 0; k < listed_count_; ++k) {
        const Listed& l = listed_[k];
        if (l.length != length_) continue;
        bool same = true;
        for (std::size_t i = 0; i < length_ && same; ++i) same = l.bytes[i] == sequence_[i];
        if (same) return &l;
    }
    return nullptr;
}

bool KeyDecoder::listed_prefix() const {
    for (std::size_t k = 0; k < listed_count_; ++k) {
        const Listed& l = listed_[k];
        if (l.length <= length_) continue;
        bool same = true;
        for (std::size_t i = 0; i < length_ && same; ++i) same = l.bytes[i] == sequence_[i];
        if (same) return true;
    }
    return false;
}

void KeyDecoder::sequence_ended() {
    learn_gap(gap_ms_);
    if (late_) dropping_ = true;
    late_ = false;
}

bool KeyDecoder::try_listed() {
    const Listed* l = listed_match();
    if (!l) return false;
    sequence_ended();
    finish_named(l->key, 0);
    return true;
}

void KeyDecoder::start(std::uint8_t byte) {
    if (late_watch_) {
        late_watch_ = false;
        if ((byte == '[' || byte == 'O') && last_ms_ - late_esc_ms_ <= longest_delay_ms) {
            state_ = byte == '[' ? State::csi : State::ss3;
            sequence_[0] = esc;
            sequence_[1] = byte;
            length_ = 2;
            late_ = true;
            gap_ms_ = last_ms_ - late_esc_ms_;
            return;
        }
    }
    if (byte == esc) {
        state_ = State::escape;
        sequence_[0] = esc;
        length_ = 1;
        return;
    }
    if (options_.utf8 && byte >= 0x80) {
        int left = 0;
        if (byte >= 0xC2 && byte <= 0xDF) left = 1;
        else if (byte >= 0xE0 && byte <= 0xEF) left = 2;
        else if (byte >= 0xF0 && byte <= 0xF4) left = 3;
        if (left == 0) {
            finish_with(std::nullopt);  // not the first byte of a character
            return;
        }
        state_ = State::utf8;
        utf8_left_ = left;
        utf8_value_ = byte & (0x3F >> left);
        return;
    }
    finish_with(key_of_byte(byte));
}

void KeyDecoder::in_escape(std::uint8_t byte) {
    append(byte);
    if (try_listed()) return;
    if (byte == '[') {
        state_ = State::csi;
        return;
    }
    if (byte == 'O') {
        state_ = State::ss3;
        return;
    }
    if (listed_prefix()) {
        state_ = State::listed;
        return;
    }
    if (byte == esc) {
        if (alt_) {
            // ESC ESC ESC: Alt+Esc, and the third starts a key of its own.
            finish_with(Key{0, 1, false});
            start(esc);
            return;
        }
        // ESC ESC: Alt with what follows, or Alt+Esc if nothing does.
        alt_ = true;
        length_ = 1;
        return;
    }
    if (alt_) {
        finish_with(Key{0, 1, false});
        start(byte);
        return;
    }
    if (options_.utf8 && byte >= 0x80) {
        // Alt with a character that no US key carries: dropped, with the
        // rest of its bytes.
        dropping_ = true;
        state_ = State::idle;
        length_ = 0;
        start(byte);
        return;
    }
    finish_with(alt_key_of_byte(byte));
}

void KeyDecoder::in_csi(std::uint8_t byte) {
    const bool stored = append(byte);
    if (stored && try_listed()) return;
    if (length_ == 3 && byte == '[') {
        state_ = State::csi_bracket;
        return;
    }
    // rxvt ends its Shift form at the $, which elsewhere is an intermediate
    // (as in a terminal's report, ESC [ ? ... $ y, which has a private
    // marker and is no key).
    const bool private_marker = length_ > 3 && sequence_[2] >= 0x3C && sequence_[2] <= 0x3F;
    if (final_byte(byte) || (byte == '$' && !private_marker)) {
        finish_csi();
        return;
    }
    bool intermediates = false;
    for (std::size_t k = 2; k + 1 < length_; ++k) intermediates |= intermediate_byte(sequence_[k]);
    if (parameter_byte(byte) && !intermediates) return;
    if (intermediate_byte(byte)) return;
    if (stored) --length_;
    cut_off(byte);
}

void KeyDecoder::in_csi_bracket(std::uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        cut_off(byte);
        return;
    }
    append(byte);
    if (try_listed()) return;
    sequence_ended();
    // The Linux console's F1 to F5.
    if (byte >= 'A' && byte <= 'E') {
        finish_named(static_cast<Named>(static_cast<int>(Named::f1) + (byte - 'A')), 0);
        return;
    }
    finish_with(std::nullopt);
}

void KeyDecoder::in_ss3(std::uint8_t byte) {
    if (!parameter_byte(byte) && !final_byte(byte)) {
        cut_off(byte);
        return;
    }
    const bool stored = append(byte);
    if (stored && try_listed()) return;
    if (final_byte(byte)) finish_ss3();
}

void KeyDecoder::in_listed(std::uint8_t byte) {
    append(byte);
    if (try_listed()) return;
    if (listed_prefix()) return;
    --length_;
    cut_off(byte);
}

void KeyDecoder::in_utf8(std::uint8_t byte) {
    if ((byte & 0xC0) != 0x80) {
        finish_with(std::nullopt);  // a character cut short
        start(byte);
        return;
    }
    utf8_value_ = utf8_value_ << 6 | (byte & 0x3F);
    if (--utf8_left_ > 0) return;
    finish_with(key_of_character(utf8_value_));
}

// The button and the column and row, one byte each, whatever their value.
void KeyDecoder::in_mouse() {
    if (--mouse_left_ > 0) return;
    finish_with(std::nullopt);
}

void KeyDecoder::cut_off(std::uint8_t byte) {
    finish_with(std::nullopt);
    start(byte);
}

// The text goes in as PC codes; the end is looked for byte by byte, so that
// a paste longer than the room still ends where the terminal ends it.
void KeyDecoder::in_paste(std::uint8_t byte) {
    if (static_cast<char>(byte) == paste_end[paste_matched_]) {
        if (++paste_matched_ == paste_end_length) end_paste();
        return;
    }
    for (std::size_t k = 0; k < paste_matched_; ++k) paste_character(static_cast<std::uint8_t>(paste_end[k]));
    paste_matched_ = 0;
    if (byte == esc) {
        paste_matched_ = 1;
        return;
    }
    paste_character(byte);
}

void KeyDecoder::paste_character(std::uint8_t byte) {
    int code = byte;
    if (options_.utf8 && (utf8_left_ > 0 || byte >= 0x80)) {
        if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
            utf8_value_ = utf8_value_ << 6 | (byte & 0x3F);
            if (--utf8_left_ > 0) return;
            const auto key = key_of_character(utf8_value_);
            code = key && key->code != 0 ? key->code : no_character;
        } else {
            utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
            utf8_value_ = byte & (0x3F >> utf8_left_);
            if (utf8_left_ > 0) return;
            code = no_character;
        }
    }
    if (paste_length_ == paste_room) {
        paste_overflow_ = true;
        return;
    }
    paste_[paste_length_++] = static_cast<char>(code);
}

void KeyDecoder::end_paste() {
    std::copy_n(paste_, paste_length_, paste_kept_);
    paste_kept_length_ = paste_overflow_ ? -1 : static_cast<int>(paste_length_);
    paste_length_ = 0;
    paste_overflow_ = false;
    paste_matched_ = 0;
    utf8_left_ = 0;
    finish_with(Key{0, static_cast<std::uint8_t>(key::paste), false});
}

void KeyDecoder::finish_csi() {
    sequence_ended();
    const std::uint8_t final = sequence_[length_ - 1];
    if (length_ > 3 && sequence_[2] == '?' && final == 'c') answer_until_ms_ = 0;  // the DA1 answer, the last
    const auto params = ended_parameters(overflow_, sequence_, length_);
    if (!params) {
        finish_with(std::nullopt);
        return;
    }
    const Parameters& p = *params;
    std::optional<unsigned> mods = 0u;
    if (p.count == 2) mods = modifiers_of(p.value[1]);
    if (!mods) {
        finish_with(std::nullopt);
        return;
    }
    if (final == '~' && p.count == 1 && p.value[0] == paste_begins) {
        state_ = State::paste;
        length_ = 0;
        alt_ = false;
        return;
    }
    if (final == '~' || final == '$' || final == '^' || final == '@') {
        const auto key = p.count >= 1 ? tilde_key(p.value[0]) : std::nullopt;
        if (!key || (final != '~' && p.count != 1)) {
            finish_with(std::nullopt);
            return;
        }
        // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift.
        if (final == '$') *mods = shift;
        if (final == '^') *mods = ctrl;
        if (final == '@') *mods = ctrl | shift;
        finish_named(*key, *mods);
        return;
    }
    if (final == 'Z' && p.count == 0) {
        finish_named(Named::shift_tab, 0);
        return;
    }
    if (p.count == 0 && final == 'M' && !options_.sco_function_keys && !overflow_) {
        state_ = State::mouse;
        mouse_left_ = 3;
        return;
    }
    // PuTTY's SCO function keys: ESC [ M is F1 ... ESC [ X is F12 (where
    // the entry gives one of them another meaning it is listed, and taken
    // before this).
    if (p.count == 0 && final >= 'M' && final <= 'X' && options_.sco_function_keys) {
        finish_named(static_cast<Named>(static_cast<int>(Named::f1) + (final - 'M')), 0);
        return;
    }
    const auto key = letter_key(final);
    // ESC [ A, ESC [ 1 ; m A; F1 to F4 only in the modified form (ESC [ P
    // alone is no key).
    const bool shape = p.count == 0 ? !function_letter(final) : p.value[0] == 1;
    if (!key || !shape) {
        finish_with(std::nullopt);
        return;
    }
    finish_named(*key, *mods);
}

void KeyDecoder::finish_ss3() {
    sequence_ended();
    const std::uint8_t final = sequence_[length_ - 1];
    const auto params = ended_parameters(overflow_, sequence_, length_);
    if (!params) {
        finish_with(std::nullopt);
        return;
    }
    // ESC O m P (a modifier alone) or ESC O 1 ; m P.
    const Parameters& p = *params;
    std::optional<unsigned> mods = 0u;
    if (p.count == 1) mods = modifiers_of(p.value[0]);
    if (p.count == 2) mods = p.value[0] == 1 ? modifiers_of(p.value[1]) : std::nullopt;
    if (!mods) {
        finish_with(std::nullopt);
        return;
    }
    const bool vt100_plus_f9 = final == 'X' && options_.keypad_numeric;
    const bool keypad =
        (is_keypad_final(final) && !vt100_plus_f9) || (options_.keypad_top_row && function_letter(final));
    if (keypad) {
        // No keypad key with a modifier is a key of the program's; NumLock
        // (PF1) is none at all.
        if (*mods != 0 || alt_ || final == 'P') {
            finish_with(std::nullopt);
            return;
        }
        constexpr char top_row[] = "/*-";
        if (function_letter(final)) {
            finish_with(Key{static_cast<std::uint8_t>(top_row[final - 'Q']), 0, false});
            return;
        }
        finish_with(keypad_key(final));
        return;
    }
    // PuTTY's VT100+ function keys go on from F4 (ESC O S): ESC O T is F5
    // ... ESC O [ is F12.
    if (final >= 'T' && final <= '[') {
        finish_named(static_cast<Named>(static_cast<int>(Named::f5) + (final - 'T')), *mods);
        return;
    }
    const auto key = letter_key(final);
    if (!key) {
        finish_with(std::nullopt);
        return;
    }
    finish_named(*key, *mods);
}

}  // namespace vx::platform::term
