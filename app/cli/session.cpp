#include "app/cli/session.h"

#include "app/cli/typist.h"


#include "core/core.h"
#include "platform/lines/port_face.h"
#include "eeprom/eeprom.h"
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
    return true;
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

void Session::report() {
    if (wiring_.trace) wiring_.trace->close();
    wiring_.report();
}

}  // namespace vx::cli
