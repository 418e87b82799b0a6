# The program in a real terminal emulator under Xvfb, typed at with real key
# events (XTEST through xdotool, into the focused window), on the simulated
# pager with the virtual clock. What happened is read from the pager's image
# file and the trace directory, never from pixels; a failed check keeps a
# screenshot of the display.
#
#   bash lab.sh ROW VXPROG
#
# ROW is one of the rows below (emulator and its settings). Two sessions:
#   1. on an unlocked pager whose address A is 1000: Home, End, Insert,
#      Delete and Ctrl+arrows leave the run alone and start nothing; F4
#      reads; NumLock and keypad / * - start no transaction; F5 steps
#      address A to 1001; keypad 4 5 6 and keypad Enter (NumLock on) go into
#      address B; F1 writes A 1001 and B 456; Esc ends with status 0 and the
#      terminal's stty -g as it was.
#   2. on a locked pager: F1, Alt+P and the code write it (word 19 becomes
#      the image marker).
# The row pterm-sco (SCO function keys, ESC [ M = F1 ..., under TERM=xterm,
# whose ESC [ M is a mouse report) has a session of its own instead: F1 to
# F5 do nothing and start no transaction; Esc ends as above.
# The rows of links, multiplexers, terminals that keep keys and layouts:
#   relay-150, relay-400: xterm through a relay that holds the bytes after
#      each ESC for 150 or 400 ms; the start (its answers split), F4, Up,
#      Alt+P and F1 as in sessions 1 and 2.
#   relay-400-putty: the same through pterm under TERM=putty, an entry
#      without xterm's Alt modes: the start still learns the link.
#   pterm-screen, pterm-tmux: PuTTY's keypad in application mode through the
#      multiplexer: NumLock arrives as F1, which asks for Y and writes
#      nothing on another key; keypad digits and Enter go into an address;
#      F1 and Y write.
#   xfce4-terminal: F1 is its help; Shift+F1 writes.
#   alacritty: keypad Enter sends LF, which ends the address entry.
#   xterm-de: a German layout (setxkbmap de): the keypad's decimal key types a
#      comma, the frequency's point.
# Exit 77 (a skip) when the emulator, Xvfb or xdotool is not installed, or no
# X server starts.
set -u
row=$1
vxprog=$2
display=""
here=$(cd "$(dirname "$0")" && pwd)
keep=${VXPROG_LAB_KEEP:-$PWD/terminal-lab}

skip() { echo "lab $row: skipped: $*" >&2; exit 77; }
[[ -x $vxprog ]] || { echo "lab $row: no program at '$vxprog'" >&2; exit 2; }
for tool in Xvfb xdotool python3 xset; do
    command -v $tool > /dev/null || skip "$tool is not installed (make check installs it: TEST_PACKAGES)"
done

# The rows: emulator, what it runs the command with, its settings.
pterm_keys() { echo "-xrm pterm.LinuxFunctionKeys:$1"; }
inner=()  # what the emulator runs the session's script under
hold=0    # the relay's hold after each ESC, ms
case $row in
xterm) emulator=(xterm -T "vxlab-$row" -geometry 80x25) ;;
xterm-256color) emulator=(xterm -T "vxlab-$row" -geometry 80x25 -tn xterm-256color) ;;
pterm) emulator=(pterm -T "vxlab-$row" -geometry 80x25) ;;
pterm-putty) emulator=(pterm -T "vxlab-$row" -geometry 80x25 -xrm 'pterm.TerminalType: putty') ;;
pterm-linux) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 1)) ;;
pterm-xterm-r6) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 2)) ;;
# VT400 sends NumLock / * - as ESC O P ... ESC O S whatever the keypad's
# mode: only TERM=putty, whose F1 is other bytes, keeps them off F1 to F4.
pterm-vt400) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 3) -xrm 'pterm.TerminalType: putty') ;;
pterm-vt100plus) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 4)) ;;
pterm-sco) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 5)) ;;
pterm-sco-putty) emulator=(pterm -T "vxlab-$row" -geometry 80x25 $(pterm_keys 5) -xrm 'pterm.TerminalType: putty') ;;
urxvt) emulator=(urxvt -title "vxlab-$row" -geometry 80x25) ;;
st) emulator=(stterm -t "vxlab-$row" -g 80x25) ;;
sakura) emulator=(sakura -t "vxlab-$row" --columns 80 --rows 25) ;;
relay-150 | relay-400)
    hold=${row#relay-}
    emulator=(xterm -T "vxlab-$row" -geometry 80x25)
    inner=(python3 "$here/relay.py" "$hold")
    ;;
relay-400-putty)
    hold=400
    emulator=(pterm -T "vxlab-$row" -geometry 80x25 -xrm 'pterm.TerminalType: putty')
    inner=(python3 "$here/relay.py" "$hold")
    ;;
pterm-screen)
    command -v screen > /dev/null || skip "screen is not installed (TEST_PACKAGES)"
    emulator=(pterm -T "vxlab-$row" -geometry 80x25)
    inner=(screen -c /dev/null)
    ;;
pterm-tmux)
    command -v tmux > /dev/null || skip "tmux is not installed (TEST_PACKAGES)"
    emulator=(pterm -T "vxlab-$row" -geometry 80x25)
    inner=(tmux -L "vxlab-$$" -f /dev/null new-session)
    ;;
xfce4-terminal) emulator=(xfce4-terminal --disable-server -T "vxlab-$row" --geometry 80x25 -x) ;;
alacritty) emulator=(alacritty -t "vxlab-$row" -o window.dimensions.columns=80 -o window.dimensions.lines=25 -e) ;;
xterm-de)
    command -v setxkbmap > /dev/null || skip "setxkbmap is not installed (TEST_PACKAGES: x11-xkb-utils)"
    emulator=(xterm -T "vxlab-$row" -geometry 80x25)
    ;;
*) echo "lab: no row '$row'" >&2; exit 2 ;;
esac
command -v "${emulator[0]}" > /dev/null || skip "${emulator[0]} is not installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/vxprog-lab-$row.XXXXXX")
xvfb_pid=""
emulator_pid=""
cleanup() {
    [[ -n $emulator_pid ]] && kill "$emulator_pid" 2> /dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2> /dev/null
    wait 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# The lab's own X server, and no other: Xvfb takes a free display itself
# (-displayfd; a display whose lock file or socket, the abstract one of the
# network namespace included, is another server's is passed over) and admits
# only the clients that hold this run's cookie, so that runs side by side,
# in containers that share a network namespace too, never talk to each
# other's server.
start_x_server() {
    command -v xauth > /dev/null || skip "xauth is not installed (make check installs it: TEST_PACKAGES)"
    local cookie k
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server takes every cookie of its file whatever display it names.
    xauth -q -f "$work/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie" || skip "xauth cannot write $work/server.auth"
    Xvfb -displayfd 3 -auth "$work/server.auth" -screen 0 1024x768x24 -nolisten tcp -noreset \
        3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for ((k = 0; k < 100; ++k)); do
        display=$(sed -n '1{/^[0-9][0-9]*$/p}' "$work/display")
        [[ -n $display ]] && break
        kill -0 "$xvfb_pid" 2> /dev/null || skip "no X server starts: $(tail -1 "$work/xvfb.log")"
        sleep 0.05
    done
    [[ -n $display ]] || skip "Xvfb named no display within 5 s"
    export DISPLAY=:$display XAUTHORITY=$work/client.auth
    xauth -q add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" || skip "xauth cannot write $XAUTHORITY"
    for ((k = 0; k < 100; ++k)); do
        xset q > /dev/null 2>&1 && return 0
        kill -0 "$xvfb_pid" 2> /dev/null || skip "the X server on :$display ended: $(tail -1 "$work/xvfb.log")"
        sleep 0.05
    done
    skip "the X server on :$display did not answer within 5 s"
}
start_x_server
# Neither the lab's own rows nor the multiplexers' inherit a multiplexer of
# whoever runs the tests.
unset TMUX STY
if [[ $row == xterm-de ]]; then
    setxkbmap de 2> /dev/null || skip "setxkbmap cannot set the German layout (xkb-data)"
fi
# The emulators' own defaults: no resources of whoever runs the tests, no
# saved settings (PuTTY's, sakura's) from a home directory.
export HOME=$work/home XENVIRONMENT=/dev/null NO_AT_BRIDGE=1
mkdir -p "$HOME"
unset XAPPLRESDIR XUSERFILESEARCHPATH

failures=0
declare -A results
record() {  # CHECK ok|FAIL [WHY]
    results[$1]=$2
    if [[ $2 == ok ]]; then
        echo "lab $row: $1: ok ($SECONDS s)"
    else
        failures=$((failures + 1))
        mkdir -p "$keep"
        local shot="$keep/$row-$(printf '%s' "$1" | tr -c 'A-Za-z0-9+' '-').png"
        command -v import > /dev/null && import -display ":$display" -window root "$shot" 2> /dev/null
        echo "lab $row: $1: FAIL: ${3:-} (screenshot $shot)" >&2
    fi
}
check() {  # CHECK CONDITION-COMMAND... : records ok when the command succeeds
    local name=$1
    shift
    if "$@"; then record "$name" ok; else record "$name" FAIL "${why:-}"; fi
}

transactions() { python3 "$here/transactions.py" "$work/trace-$session"; }
count() { transactions | grep -c "^$1" ; }
# Waits until the trace shows n transactions; the last one printed.
wait_transactions() {
    local n=$1 k
    for ((k = 0; k < 100; ++k)); do
        (($(transactions | grep -vc '^idle') >= n)) && return 0
        sleep 0.05
    done
    return 1
}
field() { "$vxprog" show "$image" 2> /dev/null | sed -n "s/^$1  *//p"; }
word19() { od -An -tx1 -j38 -N2 "$image" | tr -d ' \n'; }
alive() { [[ -s $work/pid ]] && kill -0 "$(cat "$work/pid")" 2> /dev/null; }

numlock() {  # on|off
    local now
    now=$(xset q | sed -n 's/.*Num Lock: *\([a-z]*\).*/\1/p')
    [[ $now == "$1" ]] || xdotool key Num_Lock
}
# Each key with an ESC costs the relay its hold.
keys() {
    xdotool key --delay 40 "$@"
    local ms=$((300 + hold * $#))
    sleep "$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
}

# One run of the program in the emulator; sets session, image, window.
start_session() {
    session=$1
    image=$work/pager-$session.img
    mkdir -p "$work/trace-$session"
    rm -f "$work/pid" "$work/result"
    # The emulator may still be setting up the terminal's modes when the
    # shell starts (VTE sets IUTF8 after the fork): the modes the program
    # must give back are those that have stood still for a moment.
    cat > "$work/run-$session.sh" << EOF
before=\$(stty -g)
while sleep 0.2; [ "\$(stty -g)" != "\$before" ]; do before=\$(stty -g); done
env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual VXPROG_PAGER=$image \
    VXPROG_TRACE=$work/trace-$session/ VXPROG_UNLOCK_CODE=4711 \
    sh -c 'echo \$\$ > $work/pid; exec "\$0"' $vxprog 2> $work/stderr-$session
status=\$?
after=\$(stty -g)
{ echo "status=\$status"; [ "\$before" = "\$after" ] && echo "modes=same"; echo "term=\$TERM"
  echo "before=\$before"; echo "after=\$after"; } > $work/result.tmp
mv $work/result.tmp $work/result
EOF
    local run=(-e)
    [[ ${emulator[-1]} == -x || ${emulator[-1]} == -e ]] && run=()
    "${emulator[@]}" "${run[@]}" "${inner[@]}" sh "$work/run-$session.sh" > "$work/emulator-$session.log" 2>&1 &
    emulator_pid=$!
    window=""
    local k
    for ((k = 0; k < 200; ++k)); do
        window=$(xdotool search --onlyvisible --name "vxlab-$row" 2> /dev/null | head -1)
        [[ -n $window ]] && alive && [[ -n $(ls "$work/trace-$session") ]] && break
        sleep 0.05
    done
    # No window: the emulator itself could not start (a skip, not a fault
    # of the program's).
    [[ -n $window ]] || return 2
    xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
    # The screen is drawn and the program waits for its first key.
    sleep 0.5
    alive
}

end_session() {
    local k
    for ((k = 0; k < 100; ++k)); do
        [[ -f $work/result ]] && break
        sleep 0.05
    done
    if [[ ! -f $work/result ]]; then
        kill "$(cat "$work/pid" 2> /dev/null)" 2> /dev/null
        sleep 0.3
    fi
    kill "$emulator_pid" 2> /dev/null
    wait "$emulator_pid" 2> /dev/null
    emulator_pid=""
}

# --- Session 1: an unlocked pager -----------------------------------------
"$vxprog" image "$work/pager-1.img" --address-a 1000 > /dev/null 2>&1 || { echo "lab: cannot make the image" >&2; exit 2; }
start_session 1
case $? in
0) ;;
2) skip "${emulator[0]} did not open a window within 10 s: $(tail -2 "$work/emulator-1.log" | tr '\n' ' ')" ;;
*)
    why="the program is not running in ${emulator[0]}: $(cat "$work/stderr-1" 2> /dev/null)"
    record "starts" FAIL "$why"
    exit 1
    ;;
esac
record "starts" ok
# A row's session of its own ends here: how Esc ended the run, and the tally.
end_row() {
    why="$(cat "$work/result" 2> /dev/null | tr '\n' ' ')"
    check "Esc ends, status 0" grep -qx 'status=0' "$work/result"
    check "stty -g the same" grep -qx 'modes=same' "$work/result"
    echo "lab $row: $(sed -n 's/^term=//p' "$work/result" 2> /dev/null): $failures failed"
    ((failures == 0))
    exit
}
if [[ $row == pterm-sco ]]; then
    keys F1 F2 F3 F4 F5
    sleep 0.5
    why="the run ended or a transaction started: $(transactions | tr '\n' ' ')"
    check "SCO F1 to F5 under TERM=xterm do nothing" eval 'alive && (($(transactions | grep -vc "^idle") == 0))'
    keys Escape
    end_session
    a=$(field "Address A")
    why="address A is '$a' (1000 expected, nothing written), the trace: $(transactions | tr '\n' ' ')"
    check "nothing written" eval '[[ $a == 1000 && $(transactions | grep -vc "^idle") == 0 ]]'
    end_row
fi
# The write that the keys before asked for, and its outcome's key.
await_write() {
    wait_transactions 1
    sleep 0.3
    keys Return
}
finish_row() {
    keys Escape
    end_session
    end_row
}
case $row in
pterm-screen | pterm-tmux)
    # Every NumLock is F1 here and asks; n answers. NumLock is left on.
    keys ctrl+a Num_Lock n Num_Lock n
    [[ $(xset q | sed -n 's/.*Num Lock: *\([a-z]*\).*/\1/p') == on ]] || keys Num_Lock n
    why="the trace: $(transactions | tr '\n' ' ')"
    check "NumLock (F1) asks and writes nothing" eval 'alive && (($(count write) == 0))'
    # Address C: Ctrl+B is tmux's prefix.
    keys ctrl+c KP_Left KP_Begin KP_Right KP_Enter
    keys F1
    keys y
    await_write
    c=$(field "Address C")
    why="address C is '$c' (456 expected), the trace: $(transactions | tr '\n' ' ')"
    check "keypad digits and Enter, F1 and Y write" eval '[[ $c == 456 && $(count write) == 1 ]]'
    finish_row
    ;;
xfce4-terminal)
    keys ctrl+b 4 5 6 Return shift+F1
    await_write
    b=$(field "Address B")
    why="address B is '$b' (456 expected), the trace: $(transactions | tr '\n' ' ')"
    check "Shift+F1 writes" eval '[[ $b == 456 && $(count write) == 1 ]]'
    finish_row
    ;;
alacritty)
    numlock on
    keys ctrl+b KP_Left KP_Begin KP_Right KP_Enter ctrl+c 7 8 9 Return F1
    await_write
    b=$(field "Address B") c=$(field "Address C")
    why="address B is '$b' (456 expected), C '$c' (789), the trace: $(transactions | tr '\n' ' ')"
    check "keypad Enter (LF) ends the entry" eval '[[ $b == 456 && $c == 789 && $(count write) == 1 ]]'
    finish_row
    ;;
xterm-de)
    numlock on
    keys ctrl+i KP_4 KP_3 KP_9 KP_Separator KP_9 KP_8 KP_7 KP_5 Return F1
    await_write
    f=$(field "Frequency")
    why="the frequency is '$f' (439.9875 MHz expected), the trace: $(transactions | tr '\n' ' ')"
    check "the keypad's comma is the point" eval '[[ $f == "439.9875 MHz" && $(count write) == 1 ]]'
    finish_row
    ;;
esac
keys Home End Insert Delete ctrl+Left ctrl+Right ctrl+Up ctrl+Down
[[ $hold != 0 ]] && keys Up
why="the run ended or a transaction started: $(transactions | tr '\n' ' ')"
check "Home End Ins Del Ctrl+arrows" eval 'alive && (($(transactions | grep -vc "^idle") == 0))'
keys ctrl+a
keys F4
why="no read in the trace: $(transactions | tr '\n' ' ')"
check "F4 reads" eval 'wait_transactions 1 && [[ $(transactions | grep -v "^idle" | tail -1) == read ]]'
keys Return
numlock off
keys Num_Lock KP_Divide KP_Multiply KP_Subtract
numlock on
sleep 0.3
why="transactions after F4: $(transactions | grep -v '^idle' | tail -n +2 | tr '\n' ' ')"
check "NumLock / * - start nothing" eval '(($(transactions | grep -vc "^idle") == 1))'
keys ctrl+a F5
keys ctrl+b
# The keypad by its NumLock-off keysyms (keycodes 83, 84, 85): with NumLock
# on they are 4, 5, 6, as a keyboard's own keypad.
numlock on
keys KP_Left KP_Begin KP_Right KP_Enter
keys F1
wait_transactions 2
sleep 0.3
keys Return
a=$(field "Address A") b=$(field "Address B")
why="address A is '$a' after F4 and F5 (1001 expected), the trace: $(transactions | tr '\n' ' ')"
check "F5 steps" eval '[[ $a == 1001 ]]'
why="address B is '$b' (456 expected)"
check "keypad digits and Enter" eval '[[ $b == 456 ]]'
why="the last transaction: $(transactions | tail -1), address A '$a', B '$b'"
check "F1 writes the screen" eval '[[ $(transactions | tail -1) == write* && $a == 1001 && $b == 456 ]]'
why="address C '$(field "Address C")', D '$(field "Address D")', the trace: $(transactions | tr '\n' ' ')"
check "fields kept" eval '[[ $(field "Address C") == 0 && $(field "Address D") == 0 && $(count write) == 1 ]]'
keys Escape
end_session
why="$(cat "$work/result" 2> /dev/null | tr '\n' ' ')"
check "Esc ends, status 0" grep -qx 'status=0' "$work/result"
check "stty -g the same" grep -qx 'modes=same' "$work/result"

# --- Session 2: a locked pager --------------------------------------------
python3 -c "
import sys
w = [0xFFFF] * 64
w[19] = 0x5AA5
open(sys.argv[1], 'wb').write(bytes(b for v in w for b in (v >> 8, v & 0xFF)))" "$work/pager-2.img"
if start_session 2; then
    # The lock check runs at once (the virtual clock); its trace is written
    # when the transaction ends.
    keys F1
    keys alt+p
    xdotool type --delay 40 4711
    keys Return
    for ((k = 0; k < 100; ++k)); do [[ $(word19) == aaaa ]] && break; sleep 0.05; done
    why="word 19 is $(word19), the trace: $(transactions | tr '\n' ' ')"
    check "Alt+P unlocks, F1 writes" eval '[[ $(word19) == aaaa ]]'
    keys Return Escape
    end_session
else
    record "Alt+P unlocks, F1 writes" FAIL "the second run did not start"
fi

echo "lab $row: $(sed -n 's/^term=//p' "$work/result" 2> /dev/null): $failures failed"
((failures == 0))
