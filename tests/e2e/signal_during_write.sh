# SIGTERM, or the terminal going away, during a write on the real clock: the
# exchange runs to its end, the pager holds every word, and the program then
# leaves through its way out with status 0.
source "$(dirname "$0")/lib.bash" signal_during_write "$1"
# The pager holds every word of the start settings' image.
check_image() {
    python3 - "$image" << 'PY' || fail "$1: the pager does not hold the whole image"
import sys
data = open(sys.argv[1], 'rb').read()
w = [data[2 * n] << 8 | data[2 * n + 1] for n in range(64)]
# Every word of the start settings' image, as a write sends it.
expect = [0] * 60
expect[8], expect[9], expect[12], expect[13], expect[16], expect[17], expect[19] = \
    0x8000, 0x5AA5, 0x0931, 0x1625, 0x0078, 0xFA73, 0xAAAA
text = b"  ALPHANUMERIC    4-LINE PAGER      [POCSAG]    " + b" " * 16
for k in range(32):
    expect[22 + k] = text[2 * k] | text[2 * k + 1] << 8
expect[54], expect[55], expect[56], expect[57] = 0x0100, 0x4D1C, 0x8002, 0x3548
bad = [(n, hex(w[n]), hex(expect[n])) for n in range(60) if w[n] != expect[n]]
assert not bad, bad
assert w[60:] == [0xFFFF] * 4
PY
}
image=$work/pager.img
trace=$work/run.vcd
start_program 80 25 VXPROG_ADAPTER=sim "VXPROG_PAGER=$image" "VXPROG_TRACE=$trace"
wait_for_cursor 28,3
tm send-keys -t vx F1
wait_for_text "Write Start...  Please Wait !"
sleep 0.5
kill -s TERM "$(program_pid)"
wait_for_end
[[ $result_status == 0 ]] || fail "status $result_status after SIGTERM during the write"
[[ $result_modes == same ]] || fail "the terminal's modes were not restored"
check_image "SIGTERM"
# After the write, the way out lowered CS and SK: their last levels in the
# trace are 0, and the write's last command (EWDS) came before them.
python3 - "$trace" << 'PY' || fail "the trace does not end with the lines lowered"
import sys
ids, last = {}, {}
for line in open(sys.argv[1]):
    parts = line.split()
    if parts[:1] == ['$var']:
        ids[parts[3]] = parts[4]
    elif line[:1] in '01' and line[1:].strip() in ids:
        last[ids[line[1:].strip()]] = int(line[0])
assert last.get('CS') == 0 and last.get('SK') == 0, last
PY

# The terminal closed under a real-clock F1 (SIGHUP ignored, so only the end
# of input tells): the write still runs to its end, then the program leaves.
tm kill-server
rm -f "$image"
start_program --hup=ignore 80 25 VXPROG_ADAPTER=sim "VXPROG_PAGER=$image"
tm new-window -d -t vx 'sleep 60'
wait_for_cursor 28,3
tm send-keys -t vx F1
wait_for_text "Write Start...  Please Wait !"
sleep 0.5
tm kill-pane -t vx:0
wait_for_end
[[ $result_status == 0 ]] || fail "status $result_status after the terminal went away during the write"
check_image "the terminal went away"
