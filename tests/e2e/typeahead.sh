#!/usr/bin/env bash
# Keys typed while an exchange runs are dropped when its outcome appears: the
# message waits for a key pressed after it, and F1 held down writes once. A
# quit signal at an outcome's key wait leaves the outcome on standard error.
# Usage: typeahead.sh path/to/vxprog
set -euo pipefail
command -v tmux > /dev/null || exit 77
source "$(dirname "$0")/lib.bash" typeahead "$1"

# WRITE commands of word 0 in a trace: one for each write that got going.
writes_of_word0() {
    python3 - "$1" << 'PY'
import sys
ids, lv, bits, n = {}, {"CS": 0, "SK": 0, "DI": 0}, [], 0
for line in open(sys.argv[1]):
    p = line.split()
    if p[:1] == ["$var"]:
        ids[p[3]] = p[4]
    elif line[:1] in "01" and line[1:].strip() in ids:
        name, v = ids[line[1:].strip()], int(line[0])
        if name not in lv: continue
        if name == "CS" and v and not lv["CS"]: bits = []
        if name == "CS" and not v and lv["CS"] and bits[:9] == [1, 0, 1, 0, 0, 0, 0, 0, 0]: n += 1
        if name == "SK" and v and not lv["SK"] and lv["CS"]: bits.append(lv["DI"])
        lv[name] = v
print(n)
PY
}

# 1. A key typed during a failing write does not answer its message.
start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=real VXPROG_SIM_FAULTS=glitch=10 \
    "VXPROG_PAGER=$work/p1.img"
wait_for_text "EEPROM Programmer"
tm send-keys -t vx F1
wait_for_text "Write Start"
sleep 0.3
tm send-keys -t vx Enter
tm send-keys -t vx Space
timeout_s=20 wait_for_text "Write Error! Press any key to continus"
sleep 0.5
screen_text | grep -qF "Write Error! Press any key to continus" || fail "a key typed during the write answered the outcome"
tm send-keys -t vx Enter
wait_for_gone "Write Error!"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "status $result_status"

# 2. F1 held for 3 s (auto-repeat every 30 ms) writes once.
tm kill-server 2> /dev/null || true
start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=real "VXPROG_PAGER=$work/p2.img" \
    "VXPROG_TRACE=$work/held.vcd"
wait_for_text "EEPROM Programmer"
for ((k = 0; k < 100; ++k)); do tm send-keys -t vx F1; sleep 0.03; done
timeout_s=20 wait_for_text "Write OK! Press any key to continus"
sleep 0.3
tm send-keys -t vx Enter
wait_for_gone "Write OK!"
sleep 0.5
screen_text | grep -qF "Write Start" && fail "a second write started from the held key"
tm send-keys -t vx Escape
wait_for_end
n=$(writes_of_word0 "$work/held.vcd")
[[ $n == 1 ]] || fail "F1 held for 3 s wrote $n times"

# 3. SIGTERM while the outcome waits for its key: status 0, and the outcome
#    on standard error once the terminal is back.
tm kill-server 2> /dev/null || true
start_program 80 25 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "VXPROG_PAGER=$work/p3.img"
wait_for_text "EEPROM Programmer"
pid=$(program_pid)
tm send-keys -t vx F1
wait_for_text "Write OK! Press any key to continus"
kill -TERM "$pid"
wait_for_end
[[ $result_status == 0 ]] || fail "SIGTERM at the outcome ended with $result_status"
grep -qx "vxprog: Write OK! Press any key to continus" "$work/stderr" || fail "the outcome is not on standard error"
echo "ok: typed-ahead keys dropped at the outcome, a held F1 writes once, the outcome after SIGTERM"
