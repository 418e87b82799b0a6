// Pager lock: the refusal of a pager that carries the lock marker, and the
// unlock prompt.
#pragma once
#include <cstdint>

namespace vx {

extern std::uint32_t password;
extern std::int16_t passok;
// 1 when the lock handling that has just run was given a code: typed at the
// unlock prompt, or taken from the settings.
extern std::int16_t code_given;

void error_message();
// The lock handling without a screen or a key: the unlock code of the
// settings stands for the one the operator would type. Leaves passok and
// code_given as error_message does.
void settings_code();
void password_bar();
std::uint32_t rddrcd(std::uint32_t value);
int getline(std::int16_t maxlen, char* buffer);
// The number that typed characters give at the unlock prompt, as rddrcd
// converts its line: decimal, signed 32 bits, taken as unsigned.
std::uint32_t code_of(const char* text);

void lock_reset();

}  // namespace vx
