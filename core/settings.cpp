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
// 931.16250 MHz; row 1 is not used.
constexpr frequency_cells valuex_start{{{9, 3, 1, 46, 1, 6, 2, 5, 0}, {}}};
constexpr std::uint32_t counter_start = 0;

}  // namespace

constinit data code = code_start;
constinit std::int16_t value[4][7] = {};
constinit std::int16_t keysort[4] = {};
constinit frequency_cells valuex = valuex_start;
constinit float Frequncy = frequency_start;
constinit std::uint32_t N_Counter = counter_start;
constinit std::uint32_t R_Counter = counter_start;

void settings_reset() {
    code = code_start;
    for (auto& r : value)
        for (auto& d : r) d = 0;
    for (auto& k : keysort) k = 0;
    valuex = valuex_start;
    Frequncy = frequency_start;
    N_Counter = counter_start;
    R_Counter = counter_start;
}

}  // namespace vx
