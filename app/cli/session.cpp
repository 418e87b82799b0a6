#include "app/cli/session.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "app/cli/decode.h"
#include "app/cli/status.h"
#include "app/cli/typist.h"
#include "core/core.h"
#include "platform/lines/port_face.h"
#include "eeprom/eeprom.h"
#include "platform/voice.h"
#include "vxprog/conio.h"
#include "vxprog/idwriter.h"

namespace vx::cli {
std::unique_ptr<Session> Session::open(const app::ProgramSettings& settings, std::string& error,
                                       const platform::AdapterRow* row) {
    std::unique_ptr<Session> s(new Session);
    const platform::AdapterRow& adapter = row ? *row : *settings.adapter;
    if (auto bad = app::wire(settings, adapter, s->wiring_)) {
        error = *bad;
        return nullptr;
    }
    s->opened_ = s->wiring_.backend->opened();
    if (s->wiring_.trace && !s->wiring_.trace->begin(error)) return nullptr;
    // No keys: the system's link never waits for one here.
    s->front_ = std::make_unique<Typist>();
    s->machine_ = std::make_unique<platform::Machine>(*s->front_, *s->wiring_.backend, *s->wiring_.clock);
    s->machine_->settings = settings.system;
    if (s->wiring_.trace) s->machine_->ports.observe(s->wiring_.trace.get());
    // With no device the probe's answers would be those of lines that
    // answer nothing, not a port's: the narrative says why instead.
    if (platform::heard(platform::Level::narrative)) {
        if (s->opened_) {
            s->voice_ = std::make_unique<platform::LineVoice>();
            s->machine_->ports.observe(s->voice_.get());
        } else {
            std::string why;
            for (const std::string& line : s->wiring_.backend->diagnostics()) why += (why.empty() ? "" : "; ") + line;
            platform::say_at(platform::Level::narrative,
                             std::string(adapter.name) + ": no device opened, so nothing answers the probe: " + why);
        }
    }
    s->scope_ = std::make_unique<platform::MachineScope>(*s->machine_);
    reset_state();
    s->t0_us_ = s->wiring_.clock->now_us();
    return s;
}

Session::~Session() {
    if (started_ && !finished_) finish();
    scope_.reset();
    if (wiring_.trace) wiring_.trace->close();
}

bool Session::start() {
    started_ = true;
    base_ = port_probe();
    if (base_ == 0) {
        finished_ = true;
        return false;
    }
    prepare_port();
    // With CS low no chip drives DO: what DO shows now is the level the
    // adapter's pull-up (or a fault) holds it at, the one thing that tells a
    // pager of zeros from a DO line held low.
    do_idle_high_ = (inportb(lptstat) & idwriter::data_out) != 0;
    return true;
}

void Session::new_pager() {
    // 1 ms with CS low first: the chip lets go of DO and the pull-up has
    // the line again. The pull-up's time is the wire's, not the chip's, so
    // no clip's pace shortens it.
    line_low(idwriter::cs);
    machine_->ports.hold_ms(1);
    do_idle_high_ = (inportb(lptstat) & idwriter::data_out) != 0;
    no_chip = 0;
    answered_ = true;
    dummy_flipped_ = false;
}

void Session::finish() {
    finished_ = true;
    if (base_ != 0) release_port();
}

std::string Session::device() const {
    if (!dynamic_cast<const platform::PortFace*>(wiring_.backend.get())) return {};
    return platform::shown_value(wiring_.backend->device_at(base_), 4096);
}

void Session::release_probed() {
    // 0x55 written, bit 1 cleared and set again: the probe's last pattern.
    constexpr std::uint8_t probed = 0x55 | idwriter::loop_out;
    for (const std::uint16_t b : idwriter::bases) {
        if (inportb(b) != probed) continue;
        lptdata = b;
        release_port();
    }
    lptdata = 0;
}

bool Session::locked() {
    const bool marked = pager_locked();
    if (no_chip) check_dummy(19);
    return marked;
}

bool Session::lock_near() const { return vx::lock_near != 0; }

void Session::check_dummy(int word) {
    dummy_check_ = 0;
    words_open();
    word_read(static_cast<std::uint16_t>(word), dummy_check_);
    words_close();
    if (no_chip)
        answered_ = false;
    else
        dummy_flipped_ = true;
}

bool Session::lock_unsure() const { return vx::lock_unsure != 0; }
std::uint16_t Session::lock_first() const { return static_cast<std::uint16_t>(vx::lock_first & 0xFFFF); }
std::uint16_t Session::lock_second() const { return static_cast<std::uint16_t>(vx::lock_second & 0xFFFF); }

void Session::read_again(const std::vector<int>& words, std::vector<std::uint16_t>& values) {
    values.clear();
    dummies_.fill(0);
    words_open();
    for (std::size_t k = 0; k < words.size(); ++k)
        word_read(static_cast<std::uint16_t>(words[k]), slots_[k], dummies_[k]);
    words_close();
    int missing = -1;
    for (std::size_t k = 0; k < words.size(); ++k) {
        values.push_back(static_cast<std::uint16_t>(slots_[k] & 0xFFFF));
        if (dummies_[k] && missing < 0) missing = words[k];
    }
    if (missing >= 0) {
        no_chip = 1;
        check_dummy(missing);
    }
}

void Session::settle(std::vector<std::vector<std::uint16_t>>& reads, const std::vector<int>& words, std::size_t run,
                     AgreedRead& r, const Step& step) {
    constexpr std::size_t max_reads = 10;
    int done = 0;
    const auto settled = [&](const std::vector<std::uint16_t>& w) {
        return w.size() >= run && std::all_of(w.end() - static_cast<long>(run), w.end(), [&](std::uint16_t v) { return v == w.back(); });
    };
    for (;;) {
        std::vector<int> short_of;
        for (int n : words)
            if (!settled(reads[n])) short_of.push_back(n);
        if (short_of.empty()) break;
        // Every word short of its run was read in every round so far.
        if (reads[short_of.front()].size() >= max_reads) {
            for (int n : short_of) r.disputed.push_back({n, reads[n]});
            r.end = AgreedRead::End::unsure;
            break;
        }
        std::vector<std::uint16_t> again;
        read_again(short_of, again);
        r.reread += static_cast<int>(short_of.size());
        if (!chip_answered()) {
            r.end = dummy_flipped() ? AgreedRead::End::noisy : AgreedRead::End::no_chip;
            return;
        }
        for (std::size_t k = 0; k < short_of.size(); ++k) reads[short_of[k]].push_back(again[k]);
        done += static_cast<int>(short_of.size());
        if (step && !step(done)) {
            r.end = AgreedRead::End::stopped;
            return;
        }
    }
}

// A noisy link (a worn jig, a long cable, a sagging supply) flips a bit now
// and then, and a word read once may not be what the pager holds. A copy
// that is kept must be right: a bit flipped at rate p is wrong in k reads
// of it at p^k, and the 1024 bits of a copy make two agreeing passes wrong
// about 1024 p^2 a read (1e-3 at p = 1e-3). Three passes that agree
// throughout are wrong only when one bit flipped in all three and no other
// read showed noise; otherwise four reads in a row of every word must
// agree (about 1024 p^4). Each pass costs 3.4 s.
Session::AgreedRead Session::reread_words(const std::vector<int>& words, Image& image) {
    AgreedRead r;
    std::vector<std::vector<std::uint16_t>> reads(image_words);
    for (int n : words) reads[n].push_back(image[n]);
    settle(reads, words, agreed_passes + 1, r, Step());
    if (r.end == AgreedRead::End::agreed)
        for (int n : words) image[n] = reads[n].back();
    return r;
}

Session::AgreedRead Session::read_agreed(Image& image, const Step& step) {
    AgreedRead r;
    std::vector<std::vector<std::uint16_t>> reads(image_words);
    int done = 0;
    const Step counted = [&](int) { return !step || step(++done); };
    for (int pass = 0; pass < agreed_passes; ++pass) {
        Image got{};
        if (!read_words(0, image_words, got, counted) || !chip_answered()) {
            r.end = !chip_answered() ? dummy_flipped() ? AgreedRead::End::noisy : AgreedRead::End::no_chip
                                     : AgreedRead::End::stopped;
            return r;
        }
        for (int n = 0; n < image_words; ++n) reads[n].push_back(got[n]);
    }
    bool noise = false;
    for (const auto& w : reads) noise = noise || std::adjacent_find(w.begin(), w.end(), std::not_equal_to<>()) != w.end();
    const std::size_t run = noise ? agreed_passes + 1 : agreed_passes;
    std::vector<int> every(image_words);
    std::iota(every.begin(), every.end(), 0);
    settle(reads, every, run, r, step ? Step([&](int n) { return step(done + n); }) : Step());
    if (r.end == AgreedRead::End::no_chip || r.end == AgreedRead::End::noisy || r.end == AgreedRead::End::stopped)
        return r;
    for (std::uint16_t v : reads[19])
        if (near_lock_marker(v)) {
            r.lock_read = v;
            break;
        }
    if (r.end != AgreedRead::End::agreed) return r;
    for (int n = 0; n < image_words; ++n) image[n] = reads[n].back();
    if (!do_idle_high_ && std::all_of(image.begin(), image.end(), [](std::uint16_t w) { return w == 0; }))
        r.end = AgreedRead::End::do_low;
    return r;
}

int Session::say_unagreed(const AgreedRead& r, const char* what, const char* nothing_kept) const {
    using End = AgreedRead::End;
    switch (r.end) {
    case End::agreed: return ok;
    case End::stopped:
        platform::sayf("stopped by a signal while %s; %s", what, nothing_kept);
        return failed;
    case End::no_chip:
    case End::noisy: return say_no_chip(what, nothing_kept);
    case End::unsure:
        for (const Disputed& d : r.disputed) {
            std::string values;
            for (std::uint16_t v : d.reads) values += (values.empty() ? "" : ", ") + hex4(v);
            platform::sayf("word %d: read %s", d.word, values.c_str());
        }
        platform::sayf("the link is noisy: the reads of %zu word%s never came to %d in a row that agree while %s "
                       "(check the jig, the cable and the supply); %s",
                       r.disputed.size(), r.disputed.size() == 1 ? "" : "s", agreed_passes + 1, what, nothing_kept);
        return failed;
    case End::do_low:
        platform::sayf("every word read 0x0000 and DO rests low with CS low: DO held low, or a pager of zeros: check "
                       "the jig; %s",
                       nothing_kept);
        return no_writer;
    }
    return internal;
}

int Session::say_no_chip(const char* what, const char* nothing_done) const {
    const std::string on = device().empty() ? "" : " on " + device();
    const std::string in = *what ? std::string(" while ") + what : "";
    if (dummy_flipped_) {
        platform::sayf("a READ's dummy bit read 1 on %s at 0x%X%s%s, but not when read again: the link is noisy "
                       "(check the %s, the cable and the supply); %s",
                       clip() ? "the clip" : "the ID writer", base_, on.c_str(), in.c_str(),
                       clip() ? "clip" : "jig", nothing_done);
        return failed;
    }
    if (clip())
        platform::sayf("no chip on the clip at 0x%X%s%s: %s", base_, on.c_str(), in.c_str(), clip_advice);
    else
        platform::sayf("no chip answered on the ID writer at 0x%X%s%s: check that the pager sits in the jig", base_,
                       on.c_str(), in.c_str());
    return no_writer;
}

// Ready as the write's poll takes it: two reads in a row that show it.
// Milliseconds of the chip's write cycle, held as such also on a clip.
bool Session::wait_ready(unsigned ms) {
    line_high(idwriter::cs);
    bool ready = false;
    for (unsigned t = 0; t <= ms && !ready; ++t) {
        const bool first = (inportb(lptstat) & idwriter::data_out) != 0;
        const bool second = first && (inportb(lptstat) & idwriter::data_out) != 0;
        ready = second;
        if (!ready) machine_->ports.hold_ms(1);
    }
    line_low(idwriter::cs);
    delay(1);
    return ready;
}

bool Session::read_words(int first, int count, Image& image, const Step& step) {
    dummies_.fill(0);
    words_open();
    bool whole = true;
    int n = 0;
    while (n < count) {
        word_read(static_cast<std::uint16_t>(first + n), slots_[n], dummies_[n]);
        if (step && !step(++n)) {
            whole = false;
            break;
        }
        n += step ? 0 : 1;
    }
    words_close();
    int missing = -1;
    for (int k = 0; k < n; ++k) {
        image[first + k] = static_cast<std::uint16_t>(slots_[k] & 0xFFFF);
        if (dummies_[k] && missing < 0) missing = first + k;
    }
    if (missing >= 0) {
        no_chip = 1;
        check_dummy(missing);
    }
    return whole;
}

void Session::enable_writes() { wenp(); }
void Session::disable_writes() { wdsp(); }
void Session::wait_ms(unsigned ms) { machine_->ports.hold_ms(ms); }
bool Session::clip() const { return machine_->ports.clip(); }
bool Session::write_word(int word, std::uint16_t value) { return word_write(static_cast<std::uint16_t>(word), value); }
bool Session::chip_answered() const { return answered_ && !dummy_flipped_; }

double Session::seconds() const { return static_cast<double>(wiring_.clock->now_us() - t0_us_) / 1e6; }

std::vector<std::string> Session::notes() const {
    std::vector<std::string> lines = wiring_.backend->diagnostics();
    if (wiring_.trace)
        for (const std::string& l : wiring_.trace->diagnostics()) lines.push_back(l);
    return lines;
}

std::vector<std::string> Session::facts() const {
    std::vector<std::string> lines;
    for (const std::uint16_t b : idwriter::bases)
        for (std::string& l : wiring_.backend->facts_at(b)) lines.push_back(std::move(l));
    return lines;
}

void Session::report() {
    if (reported_) return;
    reported_ = true;
    if (wiring_.trace) wiring_.trace->close();
    wiring_.report();
}

// The adapter's own lines (a device it could not have, a base it moved)
// come first: they are the likelier cause. The advice stays, as a note
// about a base does not explain a silent port.
void Session::say_no_writer() {
    report();
    if (clip())
        platform::say("the programmer of the clip could not be had; check its cable, VXPROG_PINS and VXPROG_ADAPTER");
    else
        platform::say("no ID writer answered the probe at 0x378, 0x278 or 0x3BC; check the cable, the adapter's "
                      "power and VXPROG_ADAPTER");
}

}  // namespace vx::cli
