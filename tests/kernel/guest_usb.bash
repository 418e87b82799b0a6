# Runs in the lab's guest: QEMU's usb-serial (an FT232BM, no synchronous
# bit-bang) on xHCI, with ftdi_sio bound to it. Arguments: VXPROG.
. "$GUEST_SH"
source "$E2E_LIB" kernel_usb "$1"
timeout_s=120
vxprog=$1
export VXPROG_ADAPTER=ftdi
# What a USB/IP device served from inside the guest needs: vhci-hcd loaded
# and the loopback interface up.
[ -d /sys/devices/platform/vhci_hcd.0 ] || fail "vhci-hcd did not load: $(cat "$LAB_DIR/guest.log" 2>/dev/null)"
(( $(cat /sys/class/net/lo/flags) & 1 )) || fail "the guest's lo is not up"
n=0; while [ ! -e /dev/ttyUSB0 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e /dev/ttyUSB0 ] || fail "ftdi_sio did not bind to the emulated FT232BM"
dev=$(for d in /sys/bus/usb/devices/*; do [ "$(cat $d/idVendor 2>/dev/null)" = 0403 ] && printf '%03d/%03d\n' "$(cat $d/busnum)" "$(cat $d/devnum)"; done | head -1)
serial=$(for d in /sys/bus/usb/devices/*; do [ "$(cat $d/idVendor 2>/dev/null)" = 0403 ] && cat $d/serial; done | head -1)

"$vxprog" ports > "$work/ports" 2>&1
row=$(sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports")
cable="FTDI FT232BM, bus ${dev%/*} device ${dev#*/}, serial $serial"
echo "$row" | grep -qF "  $cable, 0403:6001, no synchronous bit-bang on eight pins" ||
    { cat "$work/ports"; fail "ports does not list the cable"; }
echo "ports: $(echo "$row" | sed -n 2p)"

# Named: refused, naming the device found, before anything is set on it.
VXPROG_FTDI=d:$dev "$vxprog" read -q "$work/x.img" 2> "$work/err"; s=$?
[[ $s == 2 ]] || { cat "$work/err"; fail "read, the cable named: status $s, not 2"; }
grep -qF "$cable (VXPROG_FTDI=d:$dev) has no synchronous bit-bang on eight pins" "$work/err" ||
    { cat "$work/err"; fail "read, the cable named: not refused by name"; }
echo "named: $(cat "$work/err")"
start_program 80 25 VXPROG_ADAPTER=ftdi VXPROG_FTDI=d:$dev
wait_for_end
[[ $result_status == 2 ]] || fail "the full screen, the cable named: status $result_status, not 2"
grep -qF "$cable (VXPROG_FTDI=d:$dev) has no synchronous" "$work/stderr" || fail "the full screen, the cable named: no refusal by name"
tm kill-server

# Not named: no ID writer answers.
"$vxprog" read -q "$work/x.img" 2> "$work/err"; s=$?
[[ $s == 3 ]] || { cat "$work/err"; fail "read, no cable named: status $s, not 3"; }
grep -qF "FTDI devices seen: $cable, 0403:6001, no synchronous bit-bang on eight pins" "$work/err" || { cat "$work/err"; fail "read: the cable seen is not listed"; }
start_program 80 25 VXPROG_ADAPTER=ftdi
wait_for_text "Please connect the ID writer and Computer parallel Port !"
wait_for_end
[[ $result_status == 0 ]] || fail "the warning screen: status $result_status"
tm kill-server

# The serial driver has the cable again, as the kernel's log says.
sleep 0.5
[ -e /dev/ttyUSB0 ] || fail "ttyUSB0 is gone after the program"
dmesg | grep -E 'ftdi_sio|FTDI' | tail -4
dmesg | tail -3 | grep -q "FTDI USB Serial Device converter now attached to ttyUSB0" ||
    { dmesg | tail; fail "ftdi_sio is not attached to the cable again"; }
echo "all good"
