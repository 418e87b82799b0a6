#!/bin/bash
# The FTDI adapter on the guest's real USB stack (xHCI, usbfs, libusb,
# libftdi, ftdi_sio) with QEMU's emulated FT232BM, which has no synchronous
# bit-bang: listed by ports, refused by name when named (status 2), not an
# ID writer when not (status 3, the warning screen), and the serial driver
# bound to it again afterwards.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_usb.sh VXPROG}
lab_new usb
: > "$LAB_DIR/serial.out"
# A file chardev counts as open, so QEMU plugs the device in at once.
LAB_QEMU=(-device qemu-xhci,id=xhci -chardev "file,id=s0,path=$LAB_DIR/serial.out" -device usb-serial,bus=xhci.0,chardev=s0)
# vhci-hcd: the USB/IP host side, for a device served inside the guest.
LAB_MODULES="xhci-pci ftdi_sio vhci-hcd"
lab_run "GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash LAB_FILES=$LAB_FILES bash $here/guest_usb.bash $vxprog"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
