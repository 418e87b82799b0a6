#include "app/cli/session.h"

#include <algorithm>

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
    if (auto bad = app::wire(settings, row ? *row : *settings.adapter, s->wiring_)) {
        error = *bad;
        return nullptr;
    }
    if (s->wiring_.trace && !s->wiring_.trace->begin(error)) return nullptr;
    // No keys: the system's link never waits for one here.
    s->front_ = std::make_unique<Typist>();
    s->machine_ = std::make_unique<platform::Machine>(*s->front_, *s->wiring_.backend, *s->wiring_.clock);
    s->machine_->settings = settings.system;
    if (s->wiring_.trace) s->machine_->ports.observe(s->wiring_.trace.get());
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
    // the line again.
    line_low(idwriter::cs);
    delay(1);
    do_idle_high_ = (inportb(lptstat) & idwriter::data_out) != 0;
    no_chip = 0;
    answered_ = true;
}

void Session::finish() {
    finished_ = true;
    if (base_ != 0) release_port();
}

std::string Session::device() const {
    if (!dynamic_cast<const platform::PortFace*>(wiring_.backend.get())) return {};
    return wiring_.backend->device_at(base_);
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
    answered_ = answered_ && !no_chip;
    return marked;
}

bool Session::lock_unsure() const { return vx::lock_unsure != 0; }
std::uint16_t Session::lock_first() const { return static_cast<std::uint16_t>(vx::lock_first & 0xFFFF); }
std::uint16_t Session::lock_second() const { return static_cast<std::uint16_t>(vx::lock_second & 0xFFFF); }

void Session::read_again(const std::vector<int>& words, std::vector<std::uint16_t>& values) {
    values.clear();
    words_open();
    for (int w : words) {
        std::uint32_t slot = 0;
        word_read(static_cast<std::uint16_t>(w), slot);
        values.push_back(static_cast<std::uint16_t>(slot & 0xFFFF));
    }
    words_close();
    answered_ = answered_ && !no_chip;
}

// A noisy link (a worn jig, a long cable, a sagging supply) flips a bit now
// and then, and a word read once may not be what the pager holds; a copy
// that is kept must be right, so the words are read twice (3.2 s more).
Session::AgreedRead Session::read_agreed(Image& image, const Step& step) {
    AgreedRead r;
    Image second{};
    int done = 0;
    const Step counted = [&](int) { return !step || step(++done); };
    if (!read_words(0, image_words, image, counted) || !chip_answered()) {
        r.end = chip_answered() ? AgreedRead::End::stopped : AgreedRead::End::no_chip;
        return r;
    }
    if (!read_words(0, image_words, second, counted) || !chip_answered()) {
        r.end = chip_answered() ? AgreedRead::End::stopped : AgreedRead::End::no_chip;
        return r;
    }
    std::vector<int> differ;
    for (int n = 0; n < image_words; ++n)
        if (image[n] != second[n]) differ.push_back(n);
    if (!differ.empty()) {
        std::vector<std::uint16_t> third;
        read_again(differ, third);
        done += static_cast<int>(differ.size());
        if (step) step(done);
        if (!chip_answered()) {
            r.end = AgreedRead::End::no_chip;
            return r;
        }
        for (std::size_t k = 0; k < differ.size(); ++k) {
            const int n = differ[k];
            if (third[k] == image[n] || third[k] == second[n]) {
                image[n] = third[k];
                ++r.settled;
            } else {
                r.disputed.push_back({n, image[n], second[n], third[k]});
            }
        }
        if (!r.disputed.empty()) {
            r.end = AgreedRead::End::unsure;
            return r;
        }
    }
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
    case End::no_chip: {
        const std::string on = device().empty() ? "" : " on " + device();
        platform::sayf("no chip answered on the ID writer at 0x%X%s while %s: check that the pager sits in the jig",
                       base_, on.c_str(), what);
        return no_writer;
    }
    case End::unsure:
        for (const Disputed& d : r.disputed)
            platform::sayf("word %d: read %s, then %s, then %s", d.word, hex4(d.first).c_str(), hex4(d.second).c_str(),
                           hex4(d.third).c_str());
        platform::sayf("the link is noisy: no two of three reads of %zu word%s agreed while %s (check the jig, the "
                       "cable and the supply); %s",
                       r.disputed.size(), r.disputed.size() == 1 ? "" : "s", what, nothing_kept);
        return failed;
    case End::do_low:
        platform::sayf("every word read 0x0000 and DO rests low with CS low: DO held low, or a pager of zeros: check "
                       "the jig; %s",
                       nothing_kept);
        return no_writer;
    }
    return internal;
}

bool Session::wait_ready(unsigned ms) {
    line_high(idwriter::cs);
    bool ready = false;
    for (unsigned t = 0; t <= ms && !ready; ++t) {
        ready = (inportb(lptstat) & idwriter::data_out) != 0;
        if (!ready) delay(1);
    }
    line_low(idwriter::cs);
    delay(1);
    return ready;
}

bool Session::read_words(int first, int count, Image& image, const Step& step) {
    words_open();
    bool whole = true;
    for (int n = 0; n < count; ++n) {
        std::uint32_t slot = 0;
        word_read(static_cast<std::uint16_t>(first + n), slot);
        image[first + n] = static_cast<std::uint16_t>(slot & 0xFFFF);
        if (step && !step(n + 1)) {
            whole = false;
            break;
        }
    }
    words_close();
    answered_ = answered_ && !no_chip;
    return whole;
}

void Session::enable_writes() { wenp(); }
void Session::disable_writes() { wdsp(); }
void Session::wait_ms(unsigned ms) { delay(ms); }
bool Session::write_word(int word, std::uint16_t value) { return word_write(static_cast<std::uint16_t>(word), value); }
bool Session::chip_answered() const { return answered_; }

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
    platform::say("no ID writer answered the probe at 0x378, 0x278 or 0x3BC; check the cable, the adapter's power "
                  "and VXPROG_ADAPTER");
}

}  // namespace vx::cli
