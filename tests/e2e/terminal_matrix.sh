# The terminals of the field, end to end: under each TERM the program starts
# and takes the bytes that terminal sends for each key (from its entry, or
# written out where the entry has none), sent raw: function and cursor keys,
# Backspace and the keypad in an address entry, keypad Enter in the greeting
# editor, Alt+P with the unlock code on a locked pager, Esc. Keys without a
# meaning on the screen (Home, End, Insert, Delete, modified keys) must not
# end the run. Prints one line per terminal.
source "$(dirname "$0")/lib.bash" terminal_matrix "$1"
terminals=(linux putty xterm-256color tmux-256color screen-256color vt220)
for t in "${terminals[@]}"; do
    infocmp "$t" > /dev/null 2>&1 || { echo "terminal_matrix: no terminfo entry for $t (install ncurses-term)" >&2; exit 77; }
done

hex() { od -An -tx1 | tr -s ' \n' ' '; }
cap() { TERM=$term tput "$1" 2> /dev/null | hex; }
send() { tm send-keys -t vx -H $*; }
text() { printf '%s' "$1" | hex; }

# The keypad's bytes in the mode the program leaves it in: application mode
# under tmux and screen, numeric mode elsewhere (DECKPNM after smkx).
keypad_digit() {
    if [[ $app_keypad == yes ]]; then printf '1b 4f %x' $((0x70 + $1)); else printf '%x' $((0x30 + $1)); fi
}
keypad_enter() { if [[ $app_keypad == yes ]]; then echo 1b 4f 4d; else echo 0d; fi; }
app_digit() { printf '1b 4f %x' $((0x70 + $1)); }

field_shows() {
    local want=$1
    wait_for_text "$want"
}

run_terminal() {
    term=$1
    local image=$work/pager-$term.img
    python3 -c "
import sys
w = [0xFFFF] * 64
w[19] = 0x5AA5
open(sys.argv[1], 'wb').write(bytes(b for v in w for b in (v >> 8, v & 0xFF)))" "$image"
    app_keypad=no
    [[ $term == tmux* || $term == screen* ]] && app_keypad=yes
    local kf1 kf4 kf5 bs
    kf1=$(cap kf1) kf4=$(cap kf4) kf5=$(cap kf5) bs=$(cap kbs)
    [[ -n $kf5 ]] || kf5=$(text $'\e[15~')  # vt220 names no F5; its F5 key sends this
    start_program 80 25 "TERM=$term" VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "VXPROG_PAGER=$image" \
        VXPROG_UNLOCK_CODE=4711
    wait_for_cursor 28,3

    # No meaning on the screen: each must leave the run and field (a) alone.
    local k
    for k in khome kend kich1 kdch1; do
        [[ -n $(cap $k) ]] && send "$(cap $k)"
    done
    for k in $'\e[1~' $'\e[4~' $'\e[H' $'\e[F' $'\e[1;5A' $'\e[1;3B' $'\e[1;2P' $'\e[3;5~' $'\e[22~' $'\e[2$' \
        $'\e\e[A' $'\e[1;6D' $'\e[99~' $'\eOE'; do
        send "$(text "$k")"
    done
    # PuTTY's and the console's keypad NumLock / * - in application mode (and
    # PuTTY's in VT400 mode whatever the mode) are the bytes of F1 to F4
    # elsewhere: under their own TERM, no transaction.
    if [[ $term == putty || $term == linux ]]; then
        send 1b 4f 50 1b 4f 51 1b 4f 52 1b 4f 53
    fi
    # A transaction would take the Tab as its key and come back to field (a).
    send 09
    wait_for_cursor 28,9
    [[ -f $work/result ]] && fail "$term: a key without meaning ended the run"
    send "$(cap kcuu1)"
    wait_for_cursor 28,8
    send "$(cap kcud1)"
    wait_for_cursor 28,9
    send 01  # Ctrl+A
    wait_for_cursor 28,3

    send "$kf5"
    field_shows "(a) Address A      : 1 "
    # Backspace and keypad Enter in an address entry.
    send "$(text 12)" "$bs" "$(text 3)" "$(keypad_enter)"
    wait_for_cursor 60,3
    field_shows "(a) Address A      : 13 "
    # Keypad digits as the terminal sends them, then as any terminal left in
    # application mode sends them.
    send "$(keypad_digit 4)" "$(keypad_digit 5)" "$(keypad_digit 6)" "$(keypad_enter)"
    wait_for_cursor 28,4
    field_shows "(b) Address B    : 456"
    send "$(app_digit 7)" "$(app_digit 8)" 1b 4f 4d
    wait_for_cursor 60,4
    field_shows "(c) Address C      : 78 "

    # Keypad Enter in the greeting editor writes nothing.
    send 0a  # Ctrl+J: field (j)
    wait_for_cursor 30,13
    send "$(keypad_enter)" 1b 4f 4d
    send "$(text Z)"
    wait_for_cursor 31,13
    field_shows "│Z ALPHANUMERIC  │"
    send 09
    wait_for_cursor 28,3

    # F1 on the locked pager: Alt+P and the code write it.
    send "$kf1"
    sleep 0.2
    send 1b 70 "$(text 4711)" 0d
    wait_for_text "Write OK! Press any key to continus"
    send 0d
    wait_for_gone "Write OK!"
    send "$kf4"
    wait_for_text "Read OK ! Press any Key to Continus"
    field_shows "(b) Address B    : 456"
    send 0d
    wait_for_gone "Read OK !"
    send 1b
    wait_for_end
    [[ $result_status == 0 ]] || fail "$term: Esc ended with status $result_status"
    [[ $result_modes == same ]] || fail "$term: the terminal's modes did not come back"
    tm kill-server
}

failed=()
for t in "${terminals[@]}"; do
    if (run_terminal "$t"); then
        echo "terminal_matrix: $t: starts; F1 F4 F5 Tab Up Down, Backspace and keypad in an address, keypad Enter, Alt+P, Esc: ok"
    else
        failed+=("$t")
        tm kill-server 2> /dev/null
    fi
done
((${#failed[@]} == 0)) || { echo "terminal_matrix: failed under: ${failed[*]}" >&2; exit 1; }
