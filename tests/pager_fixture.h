// A harness with the simulated pager on its adapter.
#pragma once
#include "sim/eeprom93c46.h"
#include "tests/harness.h"

namespace vx::test {

inline HarnessOptions with_pager(unsigned twp_us = 3000) {
    HarnessOptions o;
    sim::PagerConfig s;
    s.twp_us = twp_us;
    o.sim = s;
    return o;
}

inline sim::Eeprom93C46& chip(Harness& h) { return *h.pager()->eeprom(); }

// The pager's words as a programmer in a socket would set them.
inline void load(Harness& h, const sim::Words& words) {
    for (int n = 0; n < sim::Eeprom93C46::word_count; ++n) chip(h).set_word(n, words[n]);
}

}  // namespace vx::test
