#include "lock/lock.h"

namespace vx {

std::uint32_t password = 0;
std::int16_t passok = 0;

void error_message() {}
void password_bar() {}
std::uint32_t rddrcd(std::uint32_t) { return 0; }
int getline(std::int16_t, char*) { return 0; }

void lock_reset() {
    password = 0;
    passok = 0;
}

}  // namespace vx
