# Inside tmux (its own TERM and TMUX set) F1 asks for Y before it writes, as
# VXPROG_CONFIRM_F1=auto says: PuTTY's NumLock arrives there as F1. Another
# key leaves the pager alone; a paste (bracketed) goes into field (a) whole.
source "$(dirname "$0")/lib.bash" confirm_f1 "$1"
image=$work/pager.img
"$vxprog" image "$image" --address-a 1000 > /dev/null 2>&1 || fail "cannot make the image"
before=$(od -An -tx1 "$image")
keys() { tm send-keys -t vx "$@"; }
start_program 80 25 TERM=tmux-256color VXPROG_CONFIRM_F1=auto VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual \
    "VXPROG_PAGER=$image"
wait_for_cursor 28,3
keys F1
wait_for_text "Write the pager?  Y writes, any other key does not"
keys n
wait_for_gone "Write the pager?"
[[ $(od -An -tx1 "$image") == "$before" ]] || fail "the pager was written without Y"
# tmux pastes its buffer bracketed where the program asked for it (-p).
tm set-buffer 4567
tm paste-buffer -p -t vx
wait_for_text "(a) Address A      : 4567"
keys Enter
keys F1
wait_for_text "Write the pager?"
keys y
wait_for_text "Write OK! Press any key to continus"
keys Enter Escape
wait_for_end
[[ $result_status == 0 ]] || fail "status $result_status"
[[ $("$vxprog" show "$image" 2> /dev/null | sed -n 's/^Address A  *//p') == 4567 ]] || fail "address A is not 4567"
true
