#!/bin/bash
# The FTDI cable on the guest's real USB stack through USB/IP: the suite's
# model of an FT232R (full speed), an FT232H (high speed), an FT232BM and an
# FT230X, served on the guest's loopback by vxusbip and attached with
# Debian's usbip to vhci-hcd, so that the kernel's USB core, usbfs, libusb,
# libftdi and ftdi_sio run against them. USB/IP has no bus frames: this
# proves function, not timing (bench_ftdi_stream times the same model).
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_ftdi_usbip.sh VXPROG}
server=$(dirname "$vxprog")/vxusbip
[ -x "$server" ] || { echo "kernel lab: no vxusbip next to $vxprog" >&2; exit 1; }
why=$(need_tools usbip:usbip) || { echo "skipped: $why"; exit 77; }
lab_new ftdi_usbip
LAB_MODULES="vhci-hcd ftdi_sio"
LAB_TIMEOUT=560
lab_run "GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash LAB_FILES=$LAB_FILES bash $here/guest_ftdi_usbip.bash $vxprog $server"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
