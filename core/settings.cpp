// The settings record and the working values around it, with their start values.
#include "core/core.h"

namespace vx {
namespace {

constexpr data code_start{
    0, 0, 0, 0,
    0x30, 0, 0, 0, 0,
    0, 0, 0, 0, 0,
    0, 0, 0, 0,
    {{' ', ' ', 'A', 'L', 'P', 'H', 'A', 'N', 'U', 'M', 'E', 'R', 'I', 'C', ' ', ' '},
     {' ', ' ', '4', '-', 'L', 'I', 'N', 'E', ' ', 'P', 'A', 'G', 'E', 'R', ' ', ' '},
     {' ', ' ', ' ', ' ', '[', 'P', 'O', 'C', 'S', 'A', 'G', ']', ' ', ' ', ' ', ' '},
     {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
};
constexpr std::int16_t valuex_start[2][9] = {{9, 3, 1, 46, 1, 6, 2, 5, 0}, {0}};
constexpr float frequency_start = 931162.5f;

}  // namespace

data code = code_start;
std::int16_t value[4][7] = {};
std::int16_t keysort[4] = {};
std::int16_t valuex[2][9] = {{9, 3, 1, 46, 1, 6, 2, 5, 0}, {0}};
float Frequncy = frequency_start;
std::uint32_t N_Counter = 0;
std::uint32_t R_Counter = 0;

void settings_reset() {
    code = code_start;
    for (auto& r : value)
        for (auto& d : r) d = 0;
    for (auto& k : keysort) k = 0;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 9; ++c) valuex[r][c] = valuex_start[r][c];
    Frequncy = frequency_start;
    N_Counter = 0;
    R_Counter = 0;
}

}  // namespace vx
