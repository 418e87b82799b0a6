# Every signal that would end the program gives the terminal back: the
# quiet ones end it at its key wait with status 0, as SIGTERM does; the fatal
# ones end it by the signal itself, the terminal's modes and its normal screen
# restored all the same. And with an unlock code set a crash leaves no core
# (unlock_environ.sh checks the code's environment).
source "$(dirname "$0")/lib.bash" exit_signals "$1"

# The pane's shell, and so the program, start here. The crashes dump nothing
# but where the check of core files below asks for it.
cd "$work" || exit 2
ulimit -S -c 0

alternate() { tm display -p -t vx '#{alternate_on}'; }

# run_until_signal SIGNAL [VAR=value ...]: starts the program, sends it the
# signal at its first key wait, and waits for its end.
run_until_signal() {
    local sig=$1
    shift
    start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "$@"
    wait_for_text "Esc-Exit"
    wait_for_cursor 28,3
    [[ $(alternate) == 1 ]] || fail "SIG$sig: the program does not run on the alternate screen"
    pid=$(program_pid)
    kill -s "$sig" "$pid"
    wait_for_end
    [[ $result_modes == same ]] || fail "SIG$sig: the terminal's modes were not restored"
    [[ $(alternate) == 0 ]] || fail "SIG$sig: the terminal was left on the alternate screen"
}

# SIGPOLL is SIGIO on Linux; bash knows it by that name only.
for sig in USR1 USR2 ALRM VTALRM PROF XCPU XFSZ IO; do
    run_until_signal $sig
    [[ $result_status == 0 ]] || fail "SIG$sig ended the program with status '$result_status', not 0"
    wait_for_text 'vx$'
    expect_screen 'vx$'
    tm kill-server
done

for sig in SEGV BUS ILL FPE ABRT SYS TRAP; do
    run_until_signal $sig
    number=$(kill -l "$sig")
    [[ $result_status == $((128 + number)) ]] ||
        fail "SIG$sig ended the program with status '$result_status', not $((128 + number)) (the signal's own end)"
    wait_for_text 'vx$'
    tm kill-server
done

# The unlock code makes a crash leave no core, where this system writes cores
# as files in the working directory and allows them: the same crash without
# the code leaves one, so the check can fail.
pattern=$(cat /proc/sys/kernel/core_pattern 2> /dev/null)
if [[ -n $pattern && $pattern != *'|'* && $pattern != */* ]] && (ulimit -S -c unlimited) 2> /dev/null; then
    (ulimit -S -c unlimited; run_until_signal SEGV VXPROG_UNLOCK_CODE=4711; tm kill-server) || exit 1
    compgen -G "$work/core*" > /dev/null && fail "a crash with the unlock code set left a core file"
    (ulimit -S -c unlimited; run_until_signal SEGV; tm kill-server) || exit 1
    compgen -G "$work/core*" > /dev/null || fail "a crash without the unlock code left no core either: the check above proves nothing"
    rm -f "$work"/core*
else
    echo "exit_signals: core files not checked: core_pattern '$pattern' or the core size limit does not allow it"
fi

echo "exit_signals: ok"
