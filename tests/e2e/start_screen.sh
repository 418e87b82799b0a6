# The start screen in an 80 x 25 terminal, on a terminal of 256 colours and
# on one of 8 (where the bright colours are bold): every row as the operator
# sees it, the cursor on field (a), Tab to field (i), "STATUS" in light red,
# and Esc leaving a clear terminal with the shell prompt at the top.
source "$(dirname "$0")/lib.bash" start_screen "$1"

# The SGR parameters in force where TEXT starts on row ROW of capture-pane -e.
sgr_before() {
    local row=$1 text=$2 line
    line=$(tm capture-pane -p -e -t vx | sed -n "${row}p")
    line=${line%%"$text"*}
    line=${line//$'\e'/}
    # The escapes right before the text, joined: ESC[1mESC[31m -> 1;31
    [[ $line =~ ((\[[0-9;]*m)+)$ ]] || return 0
    printf '%s' "${BASH_REMATCH[1]}" | tr -d '[' | tr 'm' ';'
}

# The SGR parameters that switch the style right after TEXT on row ROW.
sgr_after() {
    local row=$1 text=$2 line
    line=$(tm capture-pane -p -e -t vx | sed -n "${row}p")
    [[ $line == *"$text"* ]] || return 0
    line=${line#*"$text"}
    line=${line//$'\e'/}
    [[ $line =~ ^((\[[0-9;]*m)+) ]] || return 0
    printf '%s' "${BASH_REMATCH[1]}" | tr -d '[' | tr 'm' ';'
}

has_param() { [[ ";$1" == *";$2;"* ]]; }

for term in tmux-256color screen; do
    start_program 80 25 TERM=$term VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
    wait_for_text "Esc-Exit"
    wait_for_cursor 28,3
    expect_screen "$(start_screen)"

    sgr=$(sgr_before 19 STATUS)
    if has_param "$sgr" 91 || { has_param "$sgr" 1 && has_param "$sgr" 31; }; then
        :
    else
        fail "TERM=$term: \"STATUS\" is not light red (SGR parameters before it: '$sgr')"
    fi
    # The rule goes on in light grey, not bold.
    sgr=$(sgr_after 19 STATUS)
    has_param "$sgr" 37 || fail "TERM=$term: the rule after \"STATUS\" is not light grey ('$sgr')"

    tm send-keys -t vx Tab
    wait_for_cursor 28,9

    tm send-keys -t vx Escape
    wait_for_end
    [[ $result_status == 0 ]] || fail "TERM=$term: Esc ended with status '$result_status', not 0"
    [[ $result_modes == same ]] || fail "TERM=$term: the terminal's modes were not restored after Esc"
    wait_for_text 'vx$'
    expect_screen 'vx$'
    [[ $(cursor) == 4,0 ]] || fail "TERM=$term: the prompt is not alone at the top: cursor $(cursor)"
    tm kill-server
done
# Without a UTF-8 locale the lines come from the terminal's line-drawing set
# (shift out, the VT100 letters, shift in); double lines are drawn single.
start_program 80 25 LANG=C VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
wait_for_text "Esc-Exit"
so=$'\016' si=$'\017'
rows=$(tm capture-pane -p -e -t vx | sed 's/\x1b\[[0-9;]*m//g')
[[ $(sed -n 13p <<< "$rows") == *"${so}l$(repeat q 16)k${si}"* ]] ||
    fail "LANG=C: the top of the message box is not drawn with the line-drawing set"
[[ $(sed -n 14p <<< "$rows") == *"${so}x${si}"*"ALPHANUMERIC"*"${so}x${si}"* ]] ||
    fail "LANG=C: the sides of the message box are not drawn with the line-drawing set"
[[ $(sed -n 19p <<< "$rows") == "${so}$(repeat q 35)${si}"*STATUS* ]] ||
    fail "LANG=C: the status rule is not drawn with the line-drawing set"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "LANG=C: Esc ended with status '$result_status', not 0"

echo "start_screen: ok"
