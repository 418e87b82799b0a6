#!/usr/bin/env bash
# The command line on a terminal: the progress bar on standard error, the
# unlock code asked for on the terminal and refused, and a stop signal that
# ends a read at a word's edge with no file written.
# Usage: cli_terminal.sh path/to/vxprog
set -euo pipefail
command -v tmux > /dev/null || exit 77
source "$(dirname "$0")/lib.bash" cli_terminal "$1"

# Runs vxprog with arguments in the pane, standard error on the terminal.
run_cli() {
    local env_args="" a
    for a in "$@"; do env_args+=" $(printf '%q' "$a")"; done
    cat > "$work/run.sh" << SCRIPT
cd $(printf '%q' "$work")
env LANG=C.UTF-8 HOME=$(printf '%q' "$work") VXPROG_ADAPTER=sim VXPROG_PAGER=pager.img $env_args
echo "status=\$?" > result.tmp; mv result.tmp result
PS1='vx\$ ' exec sh -i
SCRIPT
    rm -f "$work/result"
    tm kill-session -t vx 2> /dev/null || true
    tm new-session -d -s vx -x 100 -y 25 "exec sh $(printf '%q' "$work/run.sh")"
}

# A pager written by the program: the start settings with address A 4242.
"$vxprog" image "$work/written.img" --address-a 4242 2> /dev/null
cp "$work/written.img" "$work/pager.img"

# 1. The progress bar, on the real clock, redrawn as the words go.
run_cli VXPROG_SIM_CLOCK=real "$vxprog" read out.img
wait_for_text "reading ["
wait_for_text "words, "
# Three passes over the 64 words on the real clock: about 10.7 s.
timeout_s=$((timeout_s + 10)) wait_for_end
[[ $result_status == 0 ]] || fail "read ended with $result_status"
screen_text | grep -qF "read 64 words from the pager at 0x378 into out.img" || fail "no result line"
screen_text | grep -qF "reading [" && fail "the bar was left on the screen"
cmp -s "$work/out.img" "$work/written.img" || fail "out.img is not the pager's image"

# 2. A locked pager: the code is asked for on the terminal, masked, and a
#    wrong one is refused with status 4.
python3 - "$work/pager.img" << 'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read()); b[38:40] = b"\x5a\xa5"; open(sys.argv[1], "wb").write(b)
PY
run_cli VXPROG_SIM_CLOCK=virtual VXPROG_UNLOCK_CODE=1234567 "$vxprog" read locked.img
wait_for_text "the pager is locked; unlock code:"
tm send-keys -t vx 9 8 7
wait_for_text "unlock code: ***"
tm send-keys -t vx Enter
wait_for_end
[[ $result_status == 4 ]] || fail "a wrong code ended with $result_status, not 4"
screen_text | grep -qF "the unlock code was refused" || fail "no refusal"
screen_text | grep -qF "987" && fail "the typed code was shown"
[[ ! -e $work/locked.img ]] || fail "a file was written for a refused code"
# The right code, typed after a letter and an arrow key that the screen's
# Alt+P prompt passes over too: the read goes on.
run_cli VXPROG_SIM_CLOCK=virtual VXPROG_UNLOCK_CODE=1234567 "$vxprog" read locked.img
wait_for_text "unlock code:"
tm send-keys -t vx x Up 1 2 3 4 5 6 7 Enter
wait_for_end
[[ $result_status == 0 ]] || fail "the right code ended with $result_status"
screen_text | grep -qF "1234567" && fail "the code was shown"

# 3. SIGTERM during a read on the real clock: the read stops at a word's
#    edge, the exit sequence runs, no file is written, and the process ends
#    by the signal.
cp "$work/written.img" "$work/pager.img"
(cd "$work" && exec env HOME="$work" VXPROG_ADAPTER=sim VXPROG_PAGER=pager.img VXPROG_TRACE=stop.vcd \
    "$vxprog" -q read stopped.img 2> stop.err) &
pid=$!
sleep 1
kill -TERM "$pid"
set +e
wait "$pid"
status=$?
set -e
[[ $status == 143 ]] || fail "a read stopped by SIGTERM ended with $status, not 143 (killed by the signal)"
[[ ! -e $work/stopped.img ]] || fail "a stopped read wrote its file"
# The trace ends with CS and SK low: the exit sequence ran.
last_cs=$(grep -E '^[01]c$' "$work/stop.vcd" | tail -1)
last_sk=$(grep -E '^[01]k$' "$work/stop.vcd" | tail -1)
[[ $last_cs == 0c && $last_sk == 0k ]] || fail "the lines were left with $last_cs $last_sk"
# 4. An image built on the command line, written by it, and read by the
#    screen's F4: the screen shows the settings given.
rm -f "$work/pager.img" "$work/new.img"
(cd "$work" && env HOME="$work" VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual VXPROG_PAGER=pager.img sh -c \
    "$(printf '%q' "$vxprog") -q image new.img --address-a 2097151 --address-c 8 --baud 2400 --antenna 1 \
     --polarity negative --language italian --frequency 439.9875 --message 'BENCH|TWO' &&
     $(printf '%q' "$vxprog") -q write --no-backup new.img") || fail "image and write failed"
tm kill-session -t vx 2> /dev/null || true
start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "VXPROG_PAGER=$work/pager.img"
wait_for_text "EEPROM Programmer"
tm send-keys -t vx F4
wait_for_text "Read OK ! Press any Key to Continus"
for want in "(a) Address A      : 2097151" "(c) Address C      : 8" "(e) Baud Rate      : 2400" \
    "(f) Antenna Set    : 1" "(g) Signal Polarity: Negative" "(h) Pager Language : Italian" \
    "(i) Frequency      : 439.9875" "BENCH" "TWO"; do
    screen_text | grep -qF -- "$want" || fail "F4 does not show '$want'"
done
tm send-keys -t vx Enter
wait_for_gone "Read OK !"
tm send-keys -t vx Escape
wait_for_end
echo "ok: progress on a terminal, the unlock prompt, a read stopped by SIGTERM, image and write read by F4"
