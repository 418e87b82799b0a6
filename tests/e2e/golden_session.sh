# An operator's session on the simulated ID writer, held against recorded
# data: the screens (with their colours and the cursor) at every key wait that
# matters, the pager's image file after each run, and the changes of CS, SK
# and DI in each run's line trace. Three runs on one image file:
#   write_start  F1 on the start settings, a key, Esc
#   read         a fresh start, F4, a key, Esc
#   edit_write   a fresh start, every field edited, F1, a key, Esc
# A difference is shown as a diff (- recorded, + now) and fails the test.
# GOLDEN_UPDATE=1 records the data anew from the program given.
command -v tmux > /dev/null || { echo "golden_session: tmux is not installed" >&2; exit 77; }
source "$(dirname "$0")/lib.bash" golden_session "$1"
data=$(cd "$(dirname "$0")/.." && pwd)/data/golden/session
out=$work/out
mkdir -p "$out"
image=$work/pager.img
keys() { tm send-keys -t vx "$@"; }

# The pane, escapes shown as \e so that the data stays text, and the cursor.
snapshot() { tm capture-pane -p -e -t vx | sed 's/\x1b/\\e/g'; echo "cursor $(cursor)"; }

# Waits until the program sleeps in its key wait and the pane has stopped
# changing, then adds the pane to the run's screens under a title.
capture() {
    local title=$1 pid=$2 before now state deadline=$((SECONDS + timeout_s))
    before=$(snapshot)
    while ((SECONDS < deadline)); do
        sleep 0.05
        now=$(snapshot)
        state=S
        [[ -n $pid ]] && state=$(awk '{ print $3 }' "/proc/$pid/stat" 2> /dev/null)
        if [[ $now == "$before" && $state == S ]]; then
            printf '=== %s\n%s\n' "$title" "$now" >> "$out/$run_name.screens"
            return 0
        fi
        before=$now
    done
    fail "the screen did not settle for '$title' within ${timeout_s}s"
}

# One change of a signal a token (CS1, SK0, ...), a line for each change of
# CS: a line is one command frame of the EEPROM, or the gap between two. The
# first line holds the levels the trace starts from.
trace_changes() {
    python3 - "$1" << 'PY'
import sys
names, kept, line = {}, ('CS', 'SK', 'DI'), []
for text in open(sys.argv[1]):
    text = text.strip()
    if text.startswith('$var'):
        f = text.split()
        names[f[3]] = f[4]
    elif text == '$dumpvars':
        line = ['start']
    elif text == '$end' and line:
        print(' '.join(line))
        line = []
    elif text[:1] in ('0', '1') and names.get(text[1:]) in kept:
        name = names[text[1:]]
        if name == 'CS' and line and line[0] != 'start':
            print(' '.join(line))
            line = []
        line.append(name + text[0])
if line:
    print(' '.join(line))
PY
}

# run NAME: starts the program on the image with a trace of its own; the
# caller then types the run's keys and ends it with finish.
run() {
    run_name=$1
    : > "$out/$run_name.screens"
    start_program 80 25 TERM=tmux-256color VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual VXPROG_VERIFY=checksum \
        "VXPROG_PAGER=$image" "VXPROG_TRACE=$work/$run_name.vcd"
    wait_for_cursor 28,3
    pid=$(program_pid)
}

finish() {
    keys Escape
    wait_for_end
    wait_for_text 'vx$'
    capture "after Esc: status $result_status, terminal modes $result_modes" ""
    tm kill-server
    [[ -f $image ]] && od -Ax -tx2 --endian=big -v -w16 "$image" > "$out/$run_name.image"
    trace_changes "$work/$run_name.vcd" > "$out/$run_name.trace"
}

# F1, its outcome, and the key that closes it.
write_and_close() {
    keys F1
    wait_for_text "Write OK! Press any key to continus"
    capture "write outcome" "$pid"
    keys Enter
    wait_for_gone "Write OK!"
    capture "after the key" "$pid"
}

run write_start
capture "start screen" "$pid"
write_and_close
finish

run read
capture "start screen" "$pid"
keys F4
wait_for_text "Read OK ! Press any Key to Continus"
capture "read outcome" "$pid"
keys Enter
wait_for_gone "Read OK !"
capture "after the key: the read's redraw" "$pid"
finish

run edit_write
capture "start screen" "$pid"
keys -l 2097152                             # (a) out of range: refused
wait_for_text "ERROR !  Your Must Input 8 to 2097151"
wait_for_cursor 28,3
capture "address entry refused" "$pid"
keys -l 123456; keys Enter                  # (a)
wait_for_cursor 60,3
keys -l 2097151                             # (b) seven digits end the entry
wait_for_cursor 28,4
keys -l 8; keys Tab                         # (c)
wait_for_cursor 60,4
keys -l 1000; keys Enter                    # (d)
wait_for_cursor 28,7
keys Space Space Enter                      # (e) two steps
wait_for_cursor 62,7
keys Space Space Space Enter                # (f) three steps
wait_for_cursor 28,8
keys Space Enter                            # (g)
wait_for_cursor 62,8
keys Space Space Space Space Space Enter    # (h) five steps
wait_for_cursor 28,9
keys -l 439.9875; keys Enter                # (i), then the greeting editor
wait_for_cursor 30,13
# Sixteen characters a line wrap to the next; after the fourth line the
# editor is back on line 1, column 1.
keys -l 'GOLDEN LINE ONE!'
wait_for_cursor 30,14
keys -l 'line two: 0-9 ~ '
wait_for_cursor 30,15
keys -l '[Line 3] {}|;:?'
keys -l '#'
wait_for_cursor 30,16
keys -l '  fourth & last '
wait_for_cursor 30,13
keys Down Down Right Right Right Up Left   # line 2, column 3
wait_for_cursor 32,14
keys -l '*'
wait_for_cursor 33,14
capture "greeting edited" "$pid"
keys Tab
wait_for_cursor 28,3
capture "after the edits" "$pid"
write_and_close
finish

if [[ ${GOLDEN_UPDATE:-} == 1 ]]; then
    rm -rf "$data"
    mkdir -p "$data"
    cp "$out"/* "$data"/
    echo "golden_session: recorded $(ls "$out" | wc -l) files in $data"
    exit 0
fi
diff -ru "$data" "$out" >&2 || fail "the session differs from the recorded one (diff above: - recorded, + now)"
echo "golden_session: the session matches the recorded one"
