#include "core/core.h"
#include "edit/edit.h"

namespace vx {

void value_inc() { --list; }
void value_dec() { --list; }

}  // namespace vx
