# Resizing the terminal under the program: narrower than 80 columns (or lower
# than 24 rows) shows the notice and drops the keys typed meanwhile; large
# enough again, the screen comes back as it was, cursor and all. 80 x 24
# shows rows 1 to 24; a larger terminal shows the screen at its top left.
source "$(dirname "$0")/lib.bash" resize "$1"

start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
wait_for_text "Esc-Exit"
wait_for_cursor 28,3

tm resize-window -t vx -x 70 -y 25
wait_for_text "Please enlarge the terminal"
wait_for_text "(now 70 x 25)"
# Tab would move the cursor to field (i); typed now, it must be dropped. The
# next size change is seen only after the keys already typed are read.
tm send-keys -t vx Tab
tm resize-window -t vx -x 72 -y 25
wait_for_text "(now 72 x 25)"

tm resize-window -t vx -x 80 -y 25
wait_for_gone "enlarge"
expect_screen "$(start_screen)"
wait_for_cursor 28,3

# 80 x 24: the 25th row, blank on every screen, is not shown.
tm resize-window -t vx -x 80 -y 24
wait_for_text "Esc-Exit"
expect_screen "$(start_screen | head -n 24)"
wait_for_cursor 28,3

tm resize-window -t vx -x 80 -y 23
wait_for_text "(now 80 x 23)"

tm resize-window -t vx -x 100 -y 30
wait_for_gone "enlarge"
expect_screen "$(start_screen)"
wait_for_cursor 28,3
beyond_80() {
    local LC_ALL=C.UTF-8 line
    while IFS= read -r line; do
        [[ ${line:80} == *[^\ ]* ]] && return 0
    done < <(screen_text)
    return 1
}
beyond_80 && fail "text beyond column 80 in a 100-column terminal"

# Keys work again.
tm send-keys -t vx Tab
wait_for_cursor 28,9
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc ended with status '$result_status', not 0"
[[ $result_modes == same ]] || fail "the terminal's modes were not restored"
tm kill-server

# Started in a terminal too small: the notice at once, and how to leave.
# Other keys typed meanwhile are dropped; enlarged, the start screen.
start_program 60 20 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
wait_for_text "(now 60 x 20)"
wait_for_text "Esc leaves the program."
tm send-keys -t vx q F1
tm resize-window -t vx -x 61 -y 20
wait_for_text "(now 61 x 20)"
tm resize-window -t vx -x 80 -y 25
wait_for_gone "enlarge"
expect_screen "$(start_screen)"
wait_for_cursor 28,3
[[ -f $work/result ]] && fail "keys typed while the terminal was too small ended the program"
tm kill-server

# Keys typed at the notice but still unread when the terminal grows are
# dropped with the others (the program is held stopped so that both wait for
# it); an Esc among them still leaves.
start_program 60 20 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
wait_for_text "Esc leaves the program."
held=$(program_pid)
kill -STOP "$held"
tm send-keys -t vx Tab F1
tm resize-window -t vx -x 80 -y 25
sleep 0.2
kill -CONT "$held"
wait_for_gone "enlarge"
sleep 0.3
expect_screen "$(start_screen)"
wait_for_cursor 28,3
tm resize-window -t vx -x 70 -y 25
wait_for_text "(now 70 x 25)"
kill -STOP "$held"
tm send-keys -t vx Escape
tm resize-window -t vx -x 80 -y 25
sleep 0.2
kill -CONT "$held"
wait_for_end
[[ $result_status == 0 ]] || fail "Esc typed at the notice ended with status '$result_status', not 0"
tm kill-server

# Esc at the notice leaves as it does from the full screen.
start_program 60 20 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual
wait_for_text "Esc leaves the program."
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc at the notice ended with status '$result_status', not 0"
[[ $result_modes == same ]] || fail "the terminal's modes were not restored"
echo "resize: ok"
