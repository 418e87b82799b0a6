# The terminal goes away under the program while it waits for a key: the
# pane is killed. Once with the hang-up signal reaching the program as well,
# once with SIGHUP ignored (nohup), so that only the end of its input tells
# it. Either way it ends within a second with status 0, and while it waits
# it uses no CPU.
source "$(dirname "$0")/lib.bash" hangup "$1"

cpu_ticks() {
    # utime and stime, fields 14 and 15 of /proc/PID/stat (the name, field
    # 2, has no blanks here).
    local fields
    read -ra fields < "/proc/$1/stat" || fail "no process $1"
    echo $((fields[13] + fields[14]))
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

for hup in trap ignore; do
    start_program --hup=$hup 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
    # A second window keeps the tmux server up once the pane is gone.
    tm new-window -d -t vx 'sleep 60'
    wait_for_text "Esc-Exit"
    pid=$(program_pid)

    # A key wait sleeps: over a third of a second it uses (almost) no CPU,
    # where a busy loop would use all of it.
    before=$(cpu_ticks "$pid")
    sleep 0.3
    used=$(($(cpu_ticks "$pid") - before))
    ((used <= 3)) || fail "SIGHUP $hup: the program used $used clock ticks of CPU in 0.3 s while waiting for a key"

    start=$(now_ms)
    tm kill-pane -t vx:0
    wait_for_end
    took=$(($(now_ms) - start))
    [[ $result_status == 0 ]] || fail "SIGHUP $hup: the program ended with status '$result_status', not 0"
    ((took <= 1000)) || fail "SIGHUP $hup: the program took $took ms to end after its terminal went away"
    kill -0 "$pid" 2> /dev/null && fail "SIGHUP $hup: the program is still running"
    echo "hangup: SIGHUP $hup: ended after $took ms"
    tm kill-server
done
echo "hangup: ok"
