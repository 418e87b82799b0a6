# The signals that end the program, sent while it waits for a key: each ends
# it through its own way out (the screen cleared, status 0) with the
# terminal's modes restored. And the ways out before the terminal is taken
# over: a bad setting, and standard input or output that is not a terminal,
# both with status 2 and a message on standard error.
source "$(dirname "$0")/lib.bash" signals "$1"

for sig in TERM HUP INT QUIT; do
    start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
    wait_for_text "Esc-Exit"
    wait_for_cursor 28,3
    kill -s $sig "$(program_pid)"
    wait_for_end
    [[ $result_status == 0 ]] || fail "SIG$sig ended the program with status '$result_status', not 0"
    [[ $result_modes == same ]] || fail "SIG$sig: the terminal's modes were not restored"
    wait_for_text 'vx$'
    expect_screen 'vx$'
    tm kill-server
done

# A bad setting: nothing reaches the terminal.
start_program 80 25 VXPROG_ADAPTER=bogus
wait_for_end
[[ $result_status == 2 ]] || fail "VXPROG_ADAPTER=bogus ended with status '$result_status', not 2"
grep -q 'VXPROG_ADAPTER' "$work/stderr" && grep -q 'bogus' "$work/stderr" ||
    fail "the message for VXPROG_ADAPTER=bogus does not name the variable and the value: $(cat "$work/stderr")"
wait_for_text 'vx$'
expect_screen 'vx$'
tm kill-server

# Not a terminal: standard input from /dev/null here; standard output into a
# file from a shell in a terminal.
VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "$vxprog" < /dev/null > "$work/out" 2> "$work/stderr"
status=$?
[[ $status == 2 ]] || fail "with standard input not a terminal the status is $status, not 2"
grep -q 'must be a terminal' "$work/stderr" || fail "with standard input not a terminal the message is: $(cat "$work/stderr")"
[[ ! -s $work/out ]] || fail "with standard input not a terminal something was written to standard output"

q() { printf '%q' "$1"; }
rm -f "$work/result"
tm new-session -d -s vx -x 80 -y 25 "VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual $(q "$vxprog") > $(q "$work/out") \
    2> $(q "$work/stderr"); echo status=\$? > $(q "$work/result.tmp"); mv $(q "$work/result.tmp") $(q "$work/result"); sleep 60"
wait_for_end
[[ $result_status == 2 ]] || fail "with standard output not a terminal the status is '$result_status', not 2"
grep -q 'must be a terminal' "$work/stderr" || fail "with standard output not a terminal the message is: $(cat "$work/stderr")"
[[ ! -s $work/out ]] || fail "with standard output not a terminal something was written to it"
echo "signals: ok"
