# Runs in the lab's guest: the full screen on the FTDI chip model over
# USB/IP. Arguments: VXPROG VXUSBIP IMAGE.
. "$GUEST_SH"
source "$E2E_LIB" kernel_ftdi_screen "$1"
server=$2
image=$3
# A transaction is a few thousand round trips through the guest's USB stack.
timeout_s=240
cp "$image" "$work/r.img"
"$server" 3240 "$work" ft232r:A10K3:$work/r.img 2>"$work/server.err" &
spid=$!
n=0; while [ ! -e "$work/ready" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e "$work/ready" ] || { cat "$work/server.err"; fail "vxusbip did not come up"; }
tries=0
until usbip attach -r 127.0.0.1 -b 1-1 > "$work/attach" 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 60 ] || { cat "$work/attach"; fail "usbip attach"; }
    sleep 0.5
done
n=0; while [ ! -e /dev/ttyUSB0 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e /dev/ttyUSB0 ] || { dmesg | tail -20; fail "ftdi_sio did not bind to the cable"; }

# ports says where the ID writer answers: on the cable, by its bus and
# device as lsusb shows them and its serial.
at=$(for d in /sys/bus/usb/devices/*; do [ "$(cat $d/serial 2>/dev/null)" = A10K3 ] && printf 'bus %03d device %03d\n' "$(cat $d/busnum)" "$(cat $d/devnum)"; done | head -1)
VXPROG_ADAPTER=ftdi "$vxprog" ports > "$work/ports" 2>&1
sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports" | grep -qF "  the ID writer answers at 0x378 on FTDI FT232R, $at, serial A10K3" ||
    { cat "$work/ports"; fail "ports does not say the ID writer answers on the cable"; }
echo "ports: $(sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports" | grep -F 'answers at')"

start_program 80 25 VXPROG_ADAPTER=ftdi
wait_for_text "Esc-Exit"
t=$(date +%s%N)
tm send-keys -t vx F4
wait_for_text "Read OK ! Press any Key to Continus"
echo "F4: $((($(date +%s%N) - t) / 1000000)) ms"
screen_text | grep -q "Address A      : 1234567" || fail "F4: address A is not the model's 1234567"
tm send-keys -t vx Enter
wait_for_gone "Read OK"
t=$(date +%s%N)
tm send-keys -t vx F1
wait_for_text "Write OK! Press any key to continus"
echo "F1: $((($(date +%s%N) - t) / 1000000)) ms"
# The screen wrote back what it read: words 0 to 59 as they were.
cmp -s -n 120 "$work/r.img" "$image" || fail "F1: the model's chip does not hold the words the screen showed"
tm send-keys -t vx Enter
wait_for_gone "Write OK"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc: status $result_status"
tm kill-server
kill $spid
wait $spid
for k in sk_high sk_low; do
    v=$(sed -n "s/^$k //p" "$work/waits-A10K3")
    [ "$v" -ge 1000 ] || fail "the shortest $k phase at the pins was $v us"
done
echo "at the pins: $(tr '\n' ' ' < "$work/waits-A10K3")"
echo "all good"
