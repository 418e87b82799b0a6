// The outcome of the last transaction and the row-20 text that presents it.
#include "eeprom/eeprom.h"
#include "screen/screen.h"

namespace vx {
namespace {

struct shown {
    const char* text;
    int colour;  // 9 is a failure, and beeps
};

shown shown_of(verdict v) {
    switch (v) {
    case verdict::read_ok: return {"   Read OK ! Press any Key to Continus", 10};
    case verdict::read_checksum: return {"   Read OK ! Checksum Error ! Press any Key to Continus", 9};
    case verdict::read_no_chip:
    case verdict::read_unsure:
    case verdict::marker_refused: return {"   Read Error! Press any Key to Continus", 9};
    // The one refusal shown in the colour of success, and without a beep.
    case verdict::signature_refused: return {"   Verify Error ! Press any Key to Continus", 10};
    case verdict::write_ok: return {"    Write OK! Press any key to continus", 10};
    case verdict::checksum_differs:
    case verdict::poll_ran_out:
    case verdict::verify_differs:
    case verdict::write_no_chip:
    case verdict::write_unsure: return {"    Write Error! Press any key to continus", 9};
    case verdict::none:
    case verdict::locked:
    case verdict::code_refused: break;
    }
    return {nullptr, 7};
}

}  // namespace

constinit verdict outcome = verdict::none;
constinit std::uint64_t differing_words = 0;

void outcome_reset() {
    outcome = verdict::none;
    differing_words = 0;
    outcome_waiting = 0;
}

const char* outcome_text() { return shown_of(outcome).text; }

void show_outcome() {
    const shown s = shown_of(outcome);
    if (!s.text) return;
    if (s.colour == 9)
        outcome_error(s.text);
    else
        status_message(s.colour, s.text);
}

}  // namespace vx
