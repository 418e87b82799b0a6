// Parameter editing: the editors of the fields.
#pragma once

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

}  // namespace vx
