// The command line's way to the pager: the adapter that the settings name,
// and the system's own link over it (probe, idle levels, word READ and
// WRITE, EWEN, EWDS, the exit sequence), with the same waits as the screen.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/image_io.h"
#include "app/program_settings.h"
#include "app/wiring.h"
#include "platform/machine.h"
#include "trace/line_voice.h"

namespace vx::cli {

// What the operator checks when no chip answers on a clip.
inline constexpr const char* clip_advice =
    "check that the clip sits square on the chip, pin 1 to pin 1, and that the chip has its supply";

class Session {
public:
    // Reads the settings and opens the adapter; nothing is touched when it
    // fails (the error says why).
    // With the adapter that the settings name, or row.
    static std::unique_ptr<Session> open(const app::ProgramSettings& settings, std::string& error,
                                         const platform::AdapterRow* row = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The probe as start-up runs it, then the idle levels with the pager's
    // supply on. False: no ID writer answered.
    bool start();
    std::uint16_t base() const { return base_; }
    // The device behind the base for an adapter that is a device of its
    // own (the GPIO chip's path and label, the cable's bus, device and
    // serial); empty for a parallel port and the simulator. Escaped as the
    // voice shows a name: the settings may have named it.
    std::string device() const;
    // The exit sequence's line changes; the supply goes off.
    void finish();
    // After a probe that found no ID writer: the exit sequence's line
    // changes on each candidate that the probe took to its end (its data
    // register holds the probe's last pattern), for a listing that should
    // leave the lines low. Start-up and the other commands keep what the
    // probe wrote.
    void release_probed();

    const std::optional<std::uint32_t>& unlock_code() const { return machine_->settings.unlock_code; }
    // Words 19 to 21, read twice as the lock check reads them: true when
    // either read of word 19 holds the lock marker.
    bool locked();
    // After locked(): the two reads of word 19 differ and neither is the
    // marker; nothing may be written then.
    bool lock_unsure() const;
    std::uint16_t lock_first() const;
    std::uint16_t lock_second() const;

    // Called after each word: the words done so far; false stops the run.
    using Step = std::function<bool(int done)>;
    // The words [first, first + count) with the 50 ms lead-in and the close
    // of every read. False when step stopped it.
    bool read_words(int first, int count, Image& image, const Step& step);

    // A read of all 64 words that can be kept (a file, a backup, the words
    // a verify compares). Three passes; a word is kept when its last three
    // reads agree and the three passes agreed on every word. Where any two
    // reads of any word differed, the link has shown noise and every word
    // needs its last four reads to agree: the words short of that are read
    // again, one more READ each a round, up to ten reads of a word.
    // step counts the words of all passes and rounds.
    struct Disputed {
        int word;
        std::vector<std::uint16_t> reads;
    };
    struct AgreedRead {
        enum class End {
            agreed,   // image holds the words
            stopped,  // step stopped it
            no_chip,  // a READ's dummy bit read 1, and again in a READ of its own
            noisy,    // a READ's dummy bit read 1, but not in the READ that checked it
            unsure,   // disputed lists the words that never came to their agreeing reads
            do_low,   // every word 0x0000 and DO rests low with CS low
        } end = End::agreed;
        std::vector<Disputed> disputed;
        int reread = 0;  // READs beyond the three passes
        // The first read of word 19 at or within two bits of the lock
        // marker, in any pass or round.
        std::optional<std::uint16_t> lock_read;
    };
    static constexpr int agreed_passes = 3;
    AgreedRead read_agreed(Image& image, const Step& step);
    // Each of words, read once into image, read again until four reads of
    // it in a row agree; image holds them then.
    AgreedRead reread_words(const std::vector<int>& words, Image& image);
    // The lines that say why a read did not end agreed, with what it was
    // doing ("reading", "backing up") and what it did not do ("nothing was
    // kept"); the exit status (status.h) that the command ends with: ok
    // when it agreed, failed when a signal stopped it, a word's reads did
    // not agree or the link is noisy, no_writer for no chip and for a DO
    // held low.
    int say_unagreed(const AgreedRead& read, const char* what, const char* nothing_kept) const;
    // After chip_answered() came out false: that no chip answered (no_writer),
    // or, when the READ that checked the dummy bit found the chip, that the
    // link is noisy (failed). what: "reading", or empty for the lock check.
    int say_no_chip(const char* what, const char* nothing_done) const;
    // Each of words read once more, in one exchange with its lead-in.
    void read_again(const std::vector<int>& words, std::vector<std::uint16_t>& values);
    // DO as it rested with CS low before the first READ: a chip leaves DO
    // undriven then, so this is the line's idle level (its pull-up).
    bool do_rests_high() const { return do_idle_high_; }
    // Another pager in the jig (a series): DO's rest is sampled again with
    // CS low, and a READ that found no chip before no longer counts.
    void new_pager();

    // Raises CS and polls DO for the chip's ready bit, a sample each
    // millisecond for up to ms; CS low again. False: still busy.
    bool wait_ready(unsigned ms);
    void enable_writes();
    void disable_writes();
    // Milliseconds of the program's own, which no clip's pace shortens.
    void wait_ms(unsigned ms);
    // The adapter's lines are on a clip on the chip.
    bool clip() const;
    // A device stands behind the adapter. false: the probe meets lines
    // that answer nothing, and notes() says why.
    bool opened() const { return opened_; }
    // False when the ready poll ran out.
    bool write_word(int word, std::uint16_t value);
    // The chip put its dummy 0 on DO in every READ since start. A READ whose
    // dummy bit read 1 is checked by one more READ of the same word in an
    // exchange of its own: a 1 there again is an ID writer with no chip
    // behind it; a 0 is a flip on a noisy DO (dummy_flipped()). Either way
    // the chip counts as not answered, and nothing read is kept.
    bool chip_answered() const;
    bool dummy_flipped() const { return dummy_flipped_; }
    // After locked(): a read of word 19 within two bits of the lock marker
    // without being it.
    bool lock_near() const;

    double seconds() const;
    // Standard-error lines of the adapter and the trace, said once.
    void report();
    // After start() found no ID writer: why the adapter could not reach
    // one (a device it could not have, a port it could not open) comes
    // first, then that no ID writer answered.
    void say_no_writer();
    // The same lines, for a listing.
    std::vector<std::string> notes() const;
    // What the adapter found out about its devices when it opened them (a
    // cable's clock), one line each.
    std::vector<std::string> facts() const;

private:
    Session() = default;

    app::Wiring wiring_;
    bool opened_ = true;
    std::unique_ptr<platform::LineVoice> voice_;  // under -v
    std::unique_ptr<platform::FrontEnd> front_;
    std::unique_ptr<platform::Machine> machine_;
    std::unique_ptr<platform::MachineScope> scope_;
    std::uint16_t base_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool reported_ = false;
    // After an exchange in which a dummy bit read 1 at word: the READ
    // that checks it.
    void check_dummy(int word);

    bool answered_ = true;
    bool dummy_flipped_ = false;
    // Reads each of words again until its last run reads agree, at most
    // ten reads; r.end says how it ended.
    void settle(std::vector<std::vector<std::uint16_t>>& reads, const std::vector<int>& words, std::size_t run,
                AgreedRead& r, const Step& step);
    std::uint32_t dummy_check_ = 0;  // the checking READ's word
    // The words and dummy bits of an exchange's READs, each in a slot of its
    // own: they land at the exchange's close.
    std::array<std::uint32_t, image_words> slots_{}, dummies_{};
    bool do_idle_high_ = true;
    std::uint64_t t0_us_ = 0;
};

}  // namespace vx::cli
