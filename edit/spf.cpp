#include "core/core.h"
#include "edit/edit.h"

namespace vx {

void spf_value() { --list; }

}  // namespace vx
