# A terminal that reports no size (stty size: 0 0, as on many serial lines)
# under entries that state none or one: the program takes 80 x 24 and shows
# its screen; `stty rows 25 cols 80` is what the operator sets.
source "$(dirname "$0")/lib.bash" no_size "$1"
for term in linux putty xterm-256color; do
    infocmp "$term" > /dev/null 2>&1 || { echo "no_size: no terminfo entry for $term (install ncurses-term)" >&2; exit 77; }
    tm new-session -d -s vx -x 80 -y 25 \
        "stty rows 0 cols 0; TERM=$term LANG=C.UTF-8 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual $(printf '%q' "$vxprog") 2> $(printf '%q' "$work/stderr"); echo status=\$? > $(printf '%q' "$work/result"); sleep 30"
    wait_for_cursor 28,3
    screen_text | grep -qF " TAB  -Switch Paragraph      F4-EEPROM Read" || fail "$term: the screen's last rows are missing"
    screen_text | grep -qF "enlarge" && fail "$term: the too-small notice at 0 x 0"
    tm send-keys -t vx -H 1b
    deadline=$((SECONDS + timeout_s))
    until [[ -f $work/result ]]; do ((SECONDS < deadline)) || fail "$term: no end after Esc"; sleep 0.02; done
    grep -qx status=0 "$work/result" || fail "$term: $(cat "$work/result")"
    rm -f "$work/result"
    tm kill-server
done
