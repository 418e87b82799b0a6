# With an unlock code set, the code is gone from the environment that the
# system shows of the running program. The program has made itself
# non-dumpable by then, so only root may read its /proc/PID/environ: a run
# that is not root's reads it through `sudo -n` where sudo allows that
# without a password, and is skipped with the reason where nothing does.
source "$(dirname "$0")/lib.bash" unlock_environ "$1"

read_environ=(cat)
if [[ $(id -u) != 0 ]]; then
    if ! sudo -n true 2> /dev/null; then
        echo "unlock_environ: not root, and sudo -n is not allowed: only root may read the environment of a non-dumpable process" >&2
        exit 77
    fi
    read_environ=(sudo -n cat)
fi

start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual VXPROG_UNLOCK_CODE=4711
wait_for_text "Esc-Exit"
pid=$(program_pid)
environ=$("${read_environ[@]}" "/proc/$pid/environ" | tr '\0' '\n') ||
    fail "${read_environ[*]} /proc/$pid/environ failed"
grep -q '^VXPROG_ADAPTER=sim$' <<< "$environ" ||
    fail "the environment read shows no VXPROG_ADAPTER=sim: the read proves nothing: $environ"
grep -q '^VXPROG_UNLOCK_CODE=$' <<< "$environ" ||
    fail "the environment of the running program still shows the unlock code: $(grep VXPROG_UNLOCK <<< "$environ")"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc with the unlock code set ended with status '$result_status'"
echo "unlock_environ: ok"
