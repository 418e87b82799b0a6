# No adapter answers (a plain printer port at 0x378, nothing elsewhere): the
# warning screen comes up, the program ends with status 0, and the warning
# stays in the terminal with the shell prompt below it, on row 23 where the
# program left its cursor. In an 80 x 25 and in an 80 x 24 terminal.
source "$(dirname "$0")/lib.bash" warning_screen "$1"

warning() {
    local pad
    pad=$(repeat ' ' 11)
    blank_rows 3
    echo "$pad$(repeat '*' 60)"
    echo "$pad*  VX4835M  Version 1.00$(repeat ' ' 36)*"
    echo "$pad$(repeat '*' 60)"
    blank_rows 4
    echo "         Warning:"
    echo
    echo "               Please connect the ID writer and Computer parallel Port !"
    echo
    echo "               Please try again !!!"
    blank_rows 7
    echo 'vx$'
}

for rows in 25 24; do
    start_program 80 $rows VXPROG_ADAPTER=sim VXPROG_SIM_PORTS=0x378:printer
    wait_for_end
    [[ $result_status == 0 ]] || fail "$rows rows: the warning ended with status '$result_status', not 0"
    [[ $result_modes == same ]] || fail "$rows rows: the terminal's modes were not restored"
    wait_for_text 'vx$'
    expect_screen "$(warning)"
    [[ $(cursor) == 4,22 ]] || fail "$rows rows: the prompt is not on row 23: cursor $(cursor)"
    # The title line is 61 characters, from column 12 to column 72.
    title=$(screen_text | sed -n 5p)
    [[ ${#title} == 72 ]] || fail "$rows rows: the title line ends at column ${#title}, not 72"
    tm kill-server
done
echo "warning_screen: ok"
