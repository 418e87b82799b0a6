// Pager lock: the refusal of a pager that carries the lock marker, and the
// unlock prompt.
#pragma once
#include <cstdint>

namespace vx {

extern std::uint32_t password;
extern std::int16_t passok;

void error_message();
void password_bar();
std::uint32_t rddrcd(std::uint32_t value);
int getline(std::int16_t maxlen, char* buffer);

void lock_reset();

}  // namespace vx
