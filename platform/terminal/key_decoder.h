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
//
// A link that holds the bytes after an ESC (a serial or web console, a
// relay) would split a key into a lone Esc and the rest typed: the delay
// grows with what the link shows (learn_gap), from the gaps inside the keys
// that arrive whole and from the rest of a key that arrives after its ESC
// was taken alone, which is then dropped whole. ESCDELAY is its floor.
//
// A paste that the terminal marks (bracketed paste, ESC [ 200 ~ ... ESC [
// 201 ~) is one key of its own, whose text pasted() gives.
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
    // The longest the delay grows to, whatever the link shows. A lone Esc
    // that ends the program costs the delay and then as long again for the
    // drain of a split key's rest (up to 3 s on the slowest link); while
    // the start's question is still open (await_answer) it costs
    // answer_split_ms at least.
    static constexpr int longest_delay_ms = 1500;
    // How long after the start's question its answer may still come, split
    // however the link splits it.
    static constexpr int answer_bound_ms = 2 * longest_delay_ms;
    // While the answer is awaited, how long the rest of a report may follow
    // its ESC: a late answer split this long is still no key, and a lone
    // Esc typed meanwhile still ends the program within a second.
    static constexpr int answer_split_ms = 500;
    // The text of a paste kept for pasted(); a longer paste is refused whole.
    static constexpr std::size_t paste_room = 256;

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

    // The escape delay in force: the floor, or longer where the link made
    // it so.
    int delay_ms() const { return delay_ms_; }
    // The link was seen to hold the bytes of a key this long apart: the
    // delay becomes twice that, within the floor and the longest.
    void learn_gap(std::int64_t gap_ms);
    // The terminal was asked for its device attributes and has not answered
    // whole: until until_ms an ESC waits for the rest of a report (ESC [ ?
    // ... c or ... $ y) up to answer_split_ms, which is no key and dropped
    // whole; a lone Esc is the Esc key then. The DA1 answer ends the wait.
    void await_answer(std::int64_t until_ms);

    // The text of the last paste key (PC codes, one a byte; a byte 127 for
    // a character the code page lacks) and its length; -1 when it did not
    // fit the room kept for it.
    int pasted(char* out, std::size_t size) const;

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
    enum class State : std::uint8_t { idle, escape, csi, csi_bracket, ss3, listed, utf8, mouse, paste };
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
    void in_paste(std::uint8_t byte);
    void paste_character(std::uint8_t byte);
    void end_paste();
    // A sequence has come whole: what the link showed is learnt, and the
    // rest of a key whose ESC was taken alone is dropped.
    void sequence_ended();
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

    int delay_ms_ = default_delay_ms;
    std::int64_t gap_ms_ = 0;  // the longest gap inside the key in progress
    // A lone Esc was taken at late_esc_ms_: an ESC [ or ESC O that follows
    // within the longest delay may be the rest of a key split by the link.
    bool late_watch_ = false;
    bool late_ = false;  // the sequence in progress is such a rest
    std::int64_t late_esc_ms_ = 0;
    std::int64_t answer_until_ms_ = 0;  // 0: no answer awaited

    char paste_[paste_room] = {};
    std::size_t paste_length_ = 0;
    bool paste_overflow_ = false;
    std::size_t paste_matched_ = 0;  // bytes of the paste's end seen so far
    char paste_kept_[paste_room] = {};
    int paste_kept_length_ = 0;

    Key queue_[queue_size] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vx::platform::term
