#include "core/core.h"
#include "edit/edit.h"
#include "platform/conio.h"

namespace vx {

void message() { window(1, 1, 80, 25); }

}  // namespace vx
