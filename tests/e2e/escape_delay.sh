# The escape delay on a slow link: F4 whose bytes come apart still reads
# the pager while each byte follows the one before within the delay
# (100 ms, or ESCDELAY); past it the Escape is Esc and ends the run. Esc
# alone ends the program well within half a second (the time is printed).
source "$(dirname "$0")/lib.bash" escape_delay "$1"
run=(TERM=xterm-256color VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual)
send() { tm send-keys -t vx -H "$@"; }

# F4 (ESC O S) with a pause between its bytes.
slow_f4() {
    send 1b
    sleep "$1"
    send 4f
    sleep "$1"
    send 53
}

reads() {
    wait_for_text "Press any Key to Continus"
    send 0d
    wait_for_gone "Press any Key to Continus"
    send 1b
    wait_for_end
    [[ $result_status == 0 ]] || fail "$1: status $result_status"
    tm kill-server
}

start_program 80 25 "${run[@]}" ESCDELAY=300
wait_for_cursor 28,3
slow_f4 0.1
reads "ESCDELAY=300, 100 ms apart"

start_program 80 25 "${run[@]}"
wait_for_cursor 28,3
slow_f4 0.05
reads "50 ms apart"

start_program 80 25 "${run[@]}"
wait_for_cursor 28,3
slow_f4 0.15
wait_for_end
[[ $result_status == 0 ]] || fail "150 ms apart: status $result_status"
tm kill-server

# ESCDELAY that is no number of milliseconds leaves the default.
for escdelay in "" x -1; do
    start_program 80 25 "${run[@]}" "ESCDELAY=$escdelay"
    wait_for_cursor 28,3
    slow_f4 0.05
    reads "ESCDELAY='$escdelay', 50 ms apart"
done

start_program 80 25 "${run[@]}"
wait_for_cursor 28,3
before=$(date +%s%N)
send 1b
wait_for_end
after=$(date +%s%N)
ms=$(((after - before) / 1000000))
[[ $result_status == 0 ]] || fail "Esc: status $result_status"
((ms < 500)) || fail "Esc took $ms ms to end the program"
echo "escape_delay: Esc alone ended the program in $ms ms"
