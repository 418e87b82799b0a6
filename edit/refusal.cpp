// What the digit entries refused, and the words row 19 shows for it.
#include "edit/edit.h"
#include "edit/entry.h"

namespace vx {

constinit refusal entry_refusal = refusal::none;

const char* refusal_words(refusal r) {
    switch (r) {
    case refusal::address: return "Your Must Input 8 to 2097151";
    case refusal::n_counter: return "N_Counter is not in range of [4032,262143]";
    case refusal::r_counter: return "R_Counter is not in range of [40,65528]";
    case refusal::none: break;
    }
    return nullptr;
}

const char* refusal_text() { return refusal_words(entry_refusal); }

void entry_reset() { entry_refusal = refusal::none; }

}  // namespace vx
