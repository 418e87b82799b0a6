#!/bin/bash
# The CH341A board on the guest's real USB stack through USB/IP: the suite's
# model of the board (in its programmer mode, in its serial mode, and a
# CH340), a 93C46 on a clip on its D lines, served on the guest's loopback
# by vxusbip and attached with Debian's usbip to vhci-hcd, so that the
# kernel's USB core, usbfs and libusb run against it. USB/IP has no bus
# frames: this proves function, not timing (the in-process tests and the
# bench time the same model).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_ch341a_usbip.sh VXPROG}
server=$(dirname "$vxprog")/vxusbip
[ -x "$server" ] || { echo "kernel lab: no vxusbip next to $vxprog" >&2; exit 1; }
why=$(need_tools usbip:usbip) || { echo "skipped: $why"; exit 77; }
"$vxprog" --version 2>/dev/null | grep -q ch341a || { echo "skipped: this build has no ch341a adapter (libusb-1.0-0-dev)"; exit 77; }
lab_new ch341a_usbip
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 --baud 1200 -q || exit 1
LAB_MODULES="vhci-hcd ch341"
LAB_TIMEOUT=300
lab_run "GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash LAB_FILES=$LAB_FILES bash $here/guest_ch341a_usbip.bash $vxprog $server $LAB_DIR/a.img"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
