#include "core/core.h"
#include "edit/edit.h"

namespace vx {

void number_input(int, int) {}
int calc() { return 0; }
void input_error() {}
int calc_Fre(int) { return 0; }
void frequency_of_digits() {}

}  // namespace vx
