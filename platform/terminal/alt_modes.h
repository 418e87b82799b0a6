// Alt and Meta as Escape and the key on xterm and its followers: modes 1036
// (metaSendsEscape) and 1039 (altSendsEscape). The terminal is asked for
// each mode first (DECRQM, CSI ? n $ p, answered CSI ? n ; Ps $ y) and
// then for its device attributes (DA1), which every terminal of the family
// answers, last: once that answer is in, no mode answer is still coming.
// Only a mode the terminal reports as reset (and not permanently) is set,
// and only that one is reset again at the end.
#pragma once
#include <string>

namespace vx::platform::term {

struct AltModes {
    // DECRQM's Ps for 1036 and 1039: 0 unknown mode, 1 set, 2 reset,
    // 3 permanently set, 4 permanently reset; -1 no answer.
    int meta = -1;
    int alt = -1;
    bool complete = false;  // the DA1 answer came: nothing more to wait for
};

// What is written to ask: the modes, then the device attributes.
std::string alt_modes_query();
// The device attributes alone (DA1), for every other terminal: the Linux
// console, screen, tmux, PuTTY and rxvt answer it too, as CSI ? ... c. Its
// round trip shows how the link holds the bytes.
std::string attributes_query();

// Takes the answers out of what the terminal sent so far and leaves the
// other bytes (keys typed ahead) in place, in their order. A partial answer
// at the end stays too, to be looked at again with more bytes.
AltModes take_alt_mode_answers(std::string& bytes);

// What turns Escape on for the modes that are reset, and what resets them
// again at the end: both empty where the terminal did not answer.
std::string alt_modes_on(const AltModes& modes);
std::string alt_modes_back(const AltModes& modes);

}  // namespace vx::platform::term
