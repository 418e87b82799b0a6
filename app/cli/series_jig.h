// Watching the jig between the pagers of a series. The supply stays on for
// the whole series: a poll needs the chip powered, and a 93C46 that comes
// into a powered jig with CS low wakes in standby with writing disabled, so
// putting a pager in cannot write it. Each poll first samples DO with CS
// low, where a chip leaves it undriven and the adapter's pull-up holds it
// high, then sends the READ of word 0, whose dummy bit a chip
// answers with 0 and an empty jig leaves at 1:
//   a pager    DO high with CS low, and the dummy bit 0
//   empty      the dummy bit 1
//   DO low     DO low with CS low: held low, by the cable or a fault
// Polls come every 200 ms (plus the poll's own READ, 52 ms on the link's
// 1 ms bits). Three pager answers in a row count as a pager put in, five
// empty polls in a row as the pager taken out: a contact that bounces while
// the pager is pushed in, or a bit misread on a noisy line, breaks a run and
// starts it again.
#pragma once
#include <string>

#include "app/cli/session.h"

namespace vx::cli {

enum class JigReading { pager, empty, do_low };

constexpr int poll_gap_ms = 200;
constexpr int polls_put_in = 3;
constexpr int polls_taken_out = 5;

// One poll; the session must have started.
JigReading poll_jig(Session& session);
// Waits until a pager has been put in (in true) or taken out (false), or a
// stop signal came (false). The first poll that finds DO held low says so
// once.
bool wait_for_jig(Session& session, bool put_in);

}  // namespace vx::cli
