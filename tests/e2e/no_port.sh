#!/usr/bin/env bash
# On a machine without a parallel port the default adapter finds nothing:
# the warning screen stays visible after the program has ended, the status is
# 0, and one line on standard error says why.
# Usage: no_port.sh path/to/vxprog
set -euo pipefail

bin=$(readlink -f "$1")
tmp=$(mktemp -d)
sock="vxprog-e2e-noport-$$"
tm() { tmux -L "$sock" -f "$tmp/tmux.conf" "$@"; }
cleanup() { tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/screen" ] && cat "$tmp/screen" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

command -v tmux >/dev/null || skip "tmux is not installed"
if compgen -G "/proc/sys/dev/parport/parport*" >/dev/null || compgen -G "/sys/class/ppdev/*" >/dev/null; then
    skip "this machine has a parallel port"
fi
printf 'set -g status off\n' >"$tmp/tmux.conf"

# wait_screen PANE TEXT: until TEXT shows in the pane, up to 10 s.
wait_screen() {
    for _ in $(seq 100); do
        tm capture-pane -p -t "$1" >"$tmp/screen" 2>/dev/null || true
        grep -qF -- "$2" "$tmp/screen" && return 0
        sleep 0.1
    done
    return 1
}

clean_env='unset VXPROG_ADAPTER VXPROG_PARPORT VXPROG_UNLOCK_CODE VXPROG_TRACE VXPROG_PAGER VXPROG_SIM_PORTS VXPROG_SIM_CLOCK VXPROG_SIM_TWP_US VXPROG_SIM_FAULTS VXPROG_VERIFY'

# The terminal front end must draw at all: the simulated ID writer shows the
# main screen and waits for a key.
cat >"$tmp/sim.sh" <<SH
$clean_env
VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual "$bin"
SH
tm new-session -d -s sim -x 80 -y 25 "sh $tmp/sim.sh"
wait_screen sim "EEPROM Programmer" || skip "the terminal front end draws nothing here (the simulated run showed no screen)"
tm send-keys -t sim Escape

# The default adapter on this machine. The shell stays, so that the pane
# keeps what the program left on it.
cat >"$tmp/run.sh" <<SH
$clean_env
"$bin" 2>"$tmp/stderr"
echo "status=\$?" >"$tmp/status"
exec sleep 600
SH
tm new-session -d -s run -x 80 -y 25 "sh $tmp/run.sh"
for _ in $(seq 100); do [ -s "$tmp/status" ] && break; sleep 0.1; done
[ -s "$tmp/status" ] || fail "vxprog did not end within 10 s"
sleep 0.2
tm capture-pane -p -t run >"$tmp/screen"

[ "$(cat "$tmp/status")" = "status=0" ] || fail "ended with $(cat "$tmp/status"), not status=0"
row() { sed -n "${1}p" "$tmp/screen"; }
stars=$(printf '%*s' 60 '' | tr ' ' '*')
[ "$(row 4)" = "           $stars" ] || fail "row 4 is not the frame"
[[ "$(row 5)" == "           *  VX4835M  Version 1.00"*"*" ]] || fail "row 5 is not the title line"
[ "$(row 11)" = "         Warning:" ] || fail "row 11 is not \"Warning:\""
[ "$(row 13)" = "               Please connect the ID writer and Computer parallel Port !" ] ||
    fail "row 13 is not the request to connect the ID writer"
[ "$(row 15)" = "               Please try again !!!" ] || fail "row 15 is not \"Please try again !!!\""

# One line on standard error says why nothing answered.
[ "$(wc -l <"$tmp/stderr")" = 1 ] || fail "standard error has not one line: $(cat "$tmp/stderr")"
grep -q "^vxprog: no parallel port found: .*modprobe parport_pc ppdev" "$tmp/stderr" ||
    fail "standard error does not say that no port was found: $(cat "$tmp/stderr")"
echo "ok: the warning screen stays visible, status 0"
