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
usbip_ready
usbip_attach 1-1
n=0; while [ ! -e /dev/ttyUSB0 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e /dev/ttyUSB0 ] || { dmesg | tail -20; fail "ftdi_sio did not bind to the cable"; }

# ports says where the ID writer answers: on the cable, by its bus and
# device as lsusb shows them and its serial.
at=$(for d in /sys/bus/usb/devices/*; do [ "$(cat $d/serial 2>/dev/null)" = A10K3 ] && printf 'bus %03d device %03d\n' "$(cat $d/busnum)" "$(cat $d/devnum)"; done | head -1)
VXPROG_ADAPTER=ftdi "$vxprog" ports > "$work/ports" 2>&1
sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports" | grep -qF "  the ID writer answers at 0x378 on FTDI FT232R, $at, serial A10K3" ||
    { cat "$work/ports"; fail "ports does not say the ID writer answers on the cable"; }
echo "ports: $(sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports" | grep -F 'answers at')"

screen_f4_f1 "$work/r.img" "$image" VXPROG_ADAPTER=ftdi
kill $spid
wait $spid
for k in sk_high sk_low; do
    v=$(sed -n "s/^$k //p" "$work/waits-A10K3")
    [ "$v" -ge 1000 ] || fail "the shortest $k phase at the pins was $v us"
done
echo "at the pins: $(tr '\n' ' ' < "$work/waits-A10K3")"
echo "all good"
