# An operator's session on the simulated ID writer: every field edited, F1;
# then a fresh start, and F4 shows what was written; the image file holds the
# words of those settings.
# The session runs in tmux's own terminal type, then on the Linux console's
# and PuTTY's, with F1 and F4 as the bytes each of those sends.
if [[ -z ${session_term+set} ]]; then
    for session_term in "" linux putty; do
        session_term=$session_term bash "$0" "$1" || exit $?
    done
    exit 0
fi
source "$(dirname "$0")/lib.bash" "operator_session${session_term:+_$session_term}" "$1"
image=$work/pager.img
run=(VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "VXPROG_PAGER=$image")
keys() { tm send-keys -t vx "$@"; }
if [[ -n $session_term ]]; then
    infocmp "$session_term" > /dev/null 2>&1 || { echo "no terminfo entry for $session_term (install ncurses-term)" >&2; exit 77; }
    run+=("TERM=$session_term")
    keys() {
        local k
        [[ $1 == -l ]] && { tm send-keys -t vx "$@"; return; }
        for k in "$@"; do
            case $k in
            F1) tm send-keys -t vx -H $(TERM=$session_term tput kf1 | od -An -tx1) ;;
            F4) tm send-keys -t vx -H $(TERM=$session_term tput kf4 | od -An -tx1) ;;
            *) tm send-keys -t vx "$k" ;;
            esac
        done
    }
fi

start_program 80 25 "${run[@]}"
wait_for_cursor 28,3
keys -l 2097152
wait_for_text "ERROR !  Your Must Input 8 to 2097151"
wait_for_cursor 28,3
keys -l 123456; keys Enter          # (a), after the refusal
wait_for_cursor 60,3
keys -l 2097151                     # (b) ends by itself
wait_for_cursor 28,4
keys -l 8; keys Tab                 # (c)
wait_for_cursor 60,4
keys -l 1000; keys Enter            # (d)
wait_for_cursor 28,7
keys Space Enter                    # (e) 2400
wait_for_cursor 62,7
keys Space Enter                    # (f) 1
wait_for_cursor 28,8
keys Space Enter                    # (g) Negative
wait_for_cursor 62,8
keys Space Space Space Space Space Enter  # (h) Italian
wait_for_cursor 28,9
keys -l 439.9875; keys Enter        # (i), then the greeting editor
wait_for_cursor 30,13
keys -l HELLO; keys Tab
wait_for_cursor 28,3
keys F1
wait_for_text "Write OK! Press any key to continus"
keys Enter
wait_for_gone "Write OK!"
keys Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc ended with status $result_status"
tm kill-server

start_program 80 25 "${run[@]}"
wait_for_cursor 28,3
keys F4
wait_for_text "Read OK ! Press any Key to Continus"
expect_cols() {
    local got
    # Columns of characters, not bytes (the box is drawn in UTF-8); the pane
    # gives rows without their trailing blanks.
    got=$(screen_text | python3 -c "
import sys
row = sys.stdin.read().split('\n')[$1 - 1].ljust(80)
first, last = map(int, '$2'.split('-'))
print(row[first - 1:last], end='')")
    [[ $got == "$3" ]] || fail "row $1 columns $2 show '$got', not '$3'"
}
expect_cols 4 29-41 "123456       "
expect_cols 4 61-69 "2097151  "
expect_cols 5 29-41 "8            "
expect_cols 5 61-69 "1000     "
expect_cols 8 29-33 "2400 "
expect_cols 8 63-63 "1"
expect_cols 9 29-36 "Negative"
expect_cols 9 63-71 "Italian  "
expect_cols 10 29-41 "439.98750 MHz"
expect_cols 14 31-46 "HELLOHANUMERIC  "
keys Enter
wait_for_gone "Read OK !"
keys Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc after the read ended with status $result_status"

python3 - "$image" << 'PY' || fail "the image file does not hold the words of the settings typed"
import sys
data = open(sys.argv[1], 'rb').read()
assert len(data) == 128, len(data)
w = [data[2 * n] << 8 | data[2 * n + 1] for n in range(64)]
expect = {0: 0x81E2, 1: 0x4000, 2: 0x9FFF, 3: 0xFF00, 4: 0x8000, 5: 0x0800, 6: 0x8003, 7: 0xE800,
          8: 0x9000, 9: 0x5AA5, 10: 0, 11: 0, 12: 0x0439, 13: 0x9875, 14: 0, 15: 0, 16: 0xD058,
          19: 0xAAAA, 20: 0, 21: 0, 54: 0x0000, 55: 0xCF82, 56: 0x8001, 57: 0x3548}
expect[17] = sum(expect[k] for k in range(17)) & 0xFFFF
text = b"HELLOHANUMERIC    4-LINE PAGER      [POCSAG]    " + b" " * 16
for k in range(32):
    expect[22 + k] = text[2 * k] | text[2 * k + 1] << 8
bad = [(n, hex(w[n]), hex(v)) for n, v in expect.items() if w[n] != v]
assert not bad, bad
PY
