# A locked pager through the Alt+P prompt in a terminal: F1 with the unlock
# code writes it (the code shows as stars), and the next F4 reads it.
source "$(dirname "$0")/lib.bash" pager_lock "$1"
image=$work/pager.img
python3 -c "
import sys
w = [0xFFFF] * 64
w[19] = 0x5AA5
open(sys.argv[1], 'wb').write(bytes(b for v in w for b in (v >> 8, v & 0xFF)))" "$image"
keys() { tm send-keys -t vx "$@"; }
start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "VXPROG_PAGER=$image" VXPROG_UNLOCK_CODE=4711
wait_for_cursor 28,3
before=$(screen_text)
keys F1
sleep 0.3
[[ $(screen_text) == "$before" ]] || fail "a locked pager changed the screen"
keys M-p
keys -l 4711
wait_for_text "(a) Address A      : ****"
keys Enter
wait_for_text "Write OK! Press any key to continus"
keys Enter
wait_for_gone "Write OK!"
keys F4
wait_for_text "Read OK ! Press any Key to Continus"
keys Enter
wait_for_gone "Read OK !"
keys Escape
wait_for_end
[[ $result_status == 0 ]] || fail "status $result_status"
[[ $(od -An -tx1 -j38 -N2 "$image" | tr -d ' ') == aaaa ]] || fail "word 19 is not the image marker"
grep -q 4711 "$work/stderr" && fail "the unlock code reached standard error"
true
