// Parameter editing: the editors of the fields.
#pragma once
#include <cstdint>

namespace vx {

void spf_value();
void value_inc();
void value_dec();
void number_input(int x, int loop);
int calc();
void input_error();
int calc_Fre(int loop);
// The frequency in kHz of the characters in valuex row 0, into Frequncy;
// shows nothing.
void frequency_of_digits();
// N_Counter and R_Counter of Frequncy; shows nothing.
void counters_of_frequency();
void message();

// What the last digit entry refused. The screen shows it on row 19; a
// caller without a screen takes it from here.
enum class refusal : std::uint8_t {
    none,
    address,    // neither 0 nor 8 to 2097151: the entry starts over
    n_counter,  // N outside 4032 to 262143: the entry ends, the values stay in force
    r_counter,  // R outside 40 to 65528: likewise
};
extern refusal entry_refusal;
// The words of entry_refusal that row 19 shows after "ERROR !"; nullptr for
// none.
const char* refusal_text();
void entry_reset();

}  // namespace vx
