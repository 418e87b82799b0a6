// Terminal input bytes to PC key codes. Knows the escape sequences that the
// terminals of the field send (xterm and its followers, the Linux console,
// PuTTY, rxvt, screen and tmux, the VT100 keypad), and beside them the
// sequences of the terminal's own description. Bytes come with the time they
// arrived: an Escape is the Esc key only when nothing follows it within the
// escape delay.
//
// The grammar: CSI is ESC [, parameter bytes 0x30-0x3F, intermediate bytes
// 0x20-0x2F and one final byte 0x40-0x7E, except that ESC [ [ takes one more
// byte (the Linux console's F1 to F5) and rxvt's ESC [ n $ ends at the $.
// SS3 is ESC O, parameter bytes and one final byte. A sequence that maps to
// no PC key is dropped whole; one cut off (by the delay, or by a byte
// outside its grammar) is dropped up to that byte, which starts a new key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/frontend.h"
#include "platform/terminal/keys.h"

namespace vx::platform::term {

class KeyDecoder {
public:
    static constexpr int default_delay_ms = 100;

    struct Options {
        int delay_ms = default_delay_ms;
        // Characters above ASCII come as UTF-8 (else one byte each).
        bool utf8 = false;
        // ESC O P to ESC O S are the keypad's NumLock / * - (PF1 to PF4, as
        // PuTTY and the Linux console send them in application-keypad
        // mode), not F1 to F4: the terminal sends its F1 otherwise.
        bool keypad_top_row = false;
        // The keypad was put back in numeric mode: ESC O X is F9 of
        // PuTTY's VT100+ function keys, not the application keypad's =.
        bool keypad_numeric = false;
        // ESC [ M to ESC [ X are SCO's F1 to F12 (PuTTY's SCO mode, TERM
        // putty or scoansi). Otherwise ESC [ M starts a legacy mouse report
        // (three bytes follow, dropped with it) and ESC [ P is no key: an
        // xterm left reporting the mouse, st's Delete and Ctrl+Delete.
        bool sco_function_keys = false;
    };

    KeyDecoder();
    explicit KeyDecoder(const Options& options);

    // The delay that ESCDELAY asks for (whole milliseconds, 0 or more); the
    // default when it is unset or not such a number.
    static int delay_from(const char* escdelay);

    // A sequence from the terminal's description. It takes precedence over
    // what the bytes would mean by themselves, except the keypad's ESC O j
    // to ESC O y, ESC O M and ESC O X, which are the keypad everywhere.
    // Sequences beyond the table's room are ignored.
    void add_sequence(std::string_view bytes, Named key);

    // One byte that arrived at the given time (milliseconds, any origin,
    // never going back).
    void feed(std::uint8_t byte, std::int64_t now_ms);
    // Nothing arrived until now: a sequence whose delay has run out ends.
    void expire(std::int64_t now_ms);
    // When the key in progress ends unless another byte comes first;
    // nothing when no byte waits for the delay.
    std::optional<std::int64_t> deadline() const;

    // The next decoded key, oldest first.
    std::optional<Key> next();
    bool has_key() const { return count_ > 0; }
    // Drops every key decoded and not taken, and the key in progress when
    // it completes: what the operator typed up to now, as whole keys.
    void discard();

private:
    enum class State : std::uint8_t { idle, escape, csi, csi_bracket, ss3, listed, utf8, mouse };
    static constexpr std::size_t max_sequence = 32;
    static constexpr std::size_t max_listed = 32;
    static constexpr std::size_t max_listed_length = 16;
    static constexpr std::size_t queue_size = 64;

    struct Listed {
        std::uint8_t bytes[max_listed_length];
        std::uint8_t length;
        Named key;
    };

    void start(std::uint8_t byte);
    void in_escape(std::uint8_t byte);
    void in_csi(std::uint8_t byte);
    void in_csi_bracket(std::uint8_t byte);
    void in_ss3(std::uint8_t byte);
    void in_listed(std::uint8_t byte);
    void in_utf8(std::uint8_t byte);
    void in_mouse();
    bool append(std::uint8_t byte);
    // The listed sequence the buffer equals; whether it begins one.
    const Listed* listed_match() const;
    bool listed_prefix() const;
    bool try_listed();
    void finish_csi();
    void finish_ss3();
    void cut_off(std::uint8_t byte);
    void finish_with(std::optional<Key> key);
    void finish_named(Named key, unsigned modifiers);
    void push(const Key& key);

    Options options_;
    Listed listed_[max_listed] = {};
    std::size_t listed_count_ = 0;

    State state_ = State::idle;
    std::uint8_t sequence_[max_sequence] = {};
    std::size_t length_ = 0;
    bool overflow_ = false;
    bool alt_ = false;       // an Escape came before this sequence
    bool dropping_ = false;  // the key in progress is discarded when it ends
    std::int64_t last_ms_ = 0;
    char32_t utf8_value_ = 0;
    int utf8_left_ = 0;
    int mouse_left_ = 0;

    Key queue_[queue_size] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vx::platform::term
