# A stop sent while the program waits for a key (kill -TSTP: in raw mode
# Ctrl+Z is a key of the program), under a shell with job control as an
# operator's is: the shell gets its screen and the keypad's modes back, and
# after fg the program draws its screen whole with its modes set again, and
# Esc still ends it as usual.
source "$(dirname "$0")/lib.bash" stop "$1"

modes() { tm display -p -t vx '#{alternate_on} #{keypad_cursor_flag} #{keypad_flag}'; }

wait_for_modes() {
    local want=$1 what=$2 deadline=$((SECONDS + timeout_s))
    while [[ $(modes) != "$want" ]]; do
        ((SECONDS < deadline)) || fail "$what: alternate screen, cursor keys and keypad are '$(modes)', not '$want'"
        sleep 0.02
    done
}

wait_for_state() {
    local pid=$1 want=$2 deadline=$((SECONDS + timeout_s))
    while [[ $(ps -o stat= -p "$pid") != "$want"* ]]; do
        ((SECONDS < deadline)) || fail "the program's state is '$(ps -o stat= -p "$pid")', not $want"
        sleep 0.02
    done
}

q() { printf '%q' "$1"; }
# exec: the pane's shell is bash itself, the program its child (dash, a
# user's /bin/sh, would fork for it).
tm new-session -d -s vx -x 80 -y 25 "exec env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 PS1='vx\$ ' bash --norc --noprofile -i"
wait_for_text 'vx$'
shell_modes=$(modes)
tm send-keys -t vx "VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual VXPROG_CONFIRM_F1=no $(q "$vxprog") 2> $(q "$work/stderr")" Enter
wait_for_text "Esc-Exit"
wait_for_cursor 28,3
program_modes=$(modes)
[[ $program_modes == 1* ]] || fail "the program does not run on the alternate screen"
pid=$(program_pid) || exit 1

kill -s TSTP "$pid"
wait_for_state "$pid" T
wait_for_modes "$shell_modes" "stopped"
wait_for_text 'Stopped'

tm send-keys -t vx "clear; fg" Enter
wait_for_state "$pid" S
wait_for_modes "$program_modes" "after fg"
expect_screen "$(start_screen)"

tm send-keys -t vx Escape
deadline=$((SECONDS + timeout_s))
while kill -0 "$pid" 2> /dev/null; do
    ((SECONDS < deadline)) || fail "Esc after the resume did not end the program"
    sleep 0.02
done
wait_for_modes "$shell_modes" "at the end"
wait_for_text 'vx$'
echo "stop: ok"
