#!/bin/bash
# The full screen on the FTDI cable through the guest's real USB stack, in
# tmux inside the guest: the suite's model of an FT232R served over USB/IP
# (vxusbip, attached with usbip to vhci-hcd), F4 reading the model's words
# onto the screen and F1 writing them back.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_ftdi_screen.sh VXPROG}
server=$(dirname "$vxprog")/vxusbip
[ -x "$server" ] || { echo "kernel lab: no vxusbip next to $vxprog" >&2; exit 1; }
why=$(need_tools usbip:usbip) || { echo "skipped: $why"; exit 77; }
lab_new ftdi_screen
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 --baud 1200 -q || exit 1
LAB_MODULES="vhci-hcd ftdi_sio"
LAB_TIMEOUT=560
lab_run "GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash LAB_FILES=$LAB_FILES bash $here/guest_ftdi_screen.bash $vxprog $server $LAB_DIR/a.img"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
