#!/bin/bash
# The full screen on the guest's VGA console (TERM=linux): keys typed on its
# PS/2 keyboard through QEMU's monitor, the screen read from /dev/vcsa1, the
# ID writer on the lab's GPIO chip. A locked pager is written with F1, Alt+P
# and the code typed on the keypad with NumLock on, read with F4, the fields
# walked with the keypad's arrows with NumLock off, and Esc gives the
# console back with its modes as they were.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_console.sh VXPROG}
lab_new console
LAB_VGA=1
python3 -c "
import sys
w = [0xFFFF] * 64
w[19] = 0x5AA5
open(sys.argv[1], 'wb').write(bytes(b for v in w for b in (v >> 8, v & 0xFF)))" "$LAB_DIR/locked.img"

lab_start "
LAB_FILES=$LAB_FILES; VXPROG=$vxprog; . $here/guest.sh
dmesg | grep -q 'Console: colour VGA+ 80x25' || fail \"tty1 is not on the VGA text console: \$(dmesg | grep 'Console:')\"
chip_load
set_words_from locked.img
python3 $here/vcsa_screen.py \$LAB_DIR/screen & dumper=\$!
setsid -c -w sh -c 'stty -g > before; TERM=linux VXPROG_ADAPTER=gpio VXPROG_UNLOCK_CODE=4711 $vxprog 2>err; echo \$? > status; stty -g > after' </dev/tty1 >/dev/tty1 2>&1
sleep 0.2; kill \$dumper
check_waits 'F1 and F4 on the console'
echo \"console: \$(waits_line)\"
[ \"\$(chip_words | cut -d' ' -f20)\" = aaaa ] || fail 'word 19 is not the image marker after F1'
echo 'guest done'
"

fail() {
    echo "FAIL (console): $*" >&2
    [ -f "$LAB_DIR/screen" ] && { echo "--- screen:" >&2; cat "$LAB_DIR/screen" >&2; }
    [ -s "$LAB_DIR/err" ] && { echo "--- program's standard error:" >&2; cat "$LAB_DIR/err" >&2; }
    kill "$LAB_PID" 2>/dev/null
    exit 1
}
screen() { cat "$LAB_DIR/screen" 2>/dev/null; }
wait_text() {
    local deadline=$((SECONDS + ${2:-120}))
    while ((SECONDS < deadline)); do
        screen | grep -qF -- "$1" && return 0
        kill -0 "$LAB_PID" 2>/dev/null || fail "the guest ended waiting for '$1'"
        sleep 0.1
    done
    fail "'$1' did not appear on the console"
}
wait_cursor() {
    local deadline=$((SECONDS + 60))
    while ((SECONDS < deadline)); do
        [[ $(screen | head -1) == "cursor $1" ]] && return 0
        sleep 0.1
    done
    fail "the cursor stands at $(screen | head -1 | cut -d' ' -f2), not at $1"
}
key() { local k; for k in "$@"; do lab_monitor "sendkey $k" >/dev/null; sleep 0.1; done; }

wait_text "Esc-Exit" 180
wait_cursor 28,3
before=$(screen)
key f1
sleep 1
[[ $(screen) == "$before" ]] || fail "F1 on a locked pager changed the screen"
key alt-p num_lock kp_4 kp_7 kp_1 kp_1
wait_text "(a) Address A      : ****"
key kp_enter
wait_text "Write OK! Press any key to continus"
key ret
wait_text "Esc-Exit"
sleep 0.5
key f4
wait_text "Read OK ! Press any Key to Continus"
key ret
wait_cursor 28,3
# NumLock off: the keypad's 2 and 8 are the arrows, and the fields follow.
key num_lock kp_2
wait_cursor 28,4
key kp_8
wait_cursor 28,3
key esc
lab_wait
s=$?
cat "$LAB_DIR/out"
[ $s = 0 ] || fail "the guest's checks failed (status $s)"
[ "$(cat "$LAB_DIR/status")" = 0 ] || fail "Esc: status $(cat "$LAB_DIR/status")"
cmp -s "$LAB_DIR/before" "$LAB_DIR/after" || fail "the console's modes changed: $(cat "$LAB_DIR/before") / $(cat "$LAB_DIR/after")"
echo "console: stty -g the same before and after; boot to power-off ${LAB_SPAN_MS} ms"
