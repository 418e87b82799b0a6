#include "app/cli/series_jig.h"

#include <time.h>

#include "app/cli/stop_signals.h"
#include "core/core.h"
#include "eeprom/eeprom.h"
#include "platform/voice.h"
#include "vxprog/conio.h"

namespace vx::cli {
namespace {

// The wait between polls is the operator's time, not the link's: it is
// slept on the real clock also when the simulator runs on a virtual one.
// A signal cuts it short.
void gap() {
    const timespec t{0, poll_gap_ms * 1'000'000L};
    ::nanosleep(&t, nullptr);
}

}  // namespace

JigReading poll_jig(Session& session) {
    session.new_pager();
    const bool rests_high = session.do_rests_high();
    std::uint32_t slot = 0;
    word_read(0, slot);
    samples_due();
    const bool answered = !no_chip;
    if (!rests_high) return JigReading::do_low;
    return answered ? JigReading::pager : JigReading::empty;
}

bool wait_for_jig(Session& session, bool put_in) {
    const JigReading wanted = put_in ? JigReading::pager : JigReading::empty;
    const int needed = put_in ? polls_put_in : polls_taken_out;
    bool said = false;
    for (int run = 0;;) {
        if (stop_signal()) return false;
        const JigReading r = poll_jig(session);
        run = r == wanted ? run + 1 : 0;
        if (run >= needed) return true;
        if (r == JigReading::do_low && !said) {
            platform::say("DO reads low with CS low: held low by the cable, the jig or a pager's fault; check the jig");
            said = true;
        }
        gap();
    }
}

}  // namespace vx::cli
