#!/bin/bash
# The full screen on the GPIO adapter through the real kernel, in tmux inside
# the guest: F4 and F1 against the chip model's words with every wait kept,
# and each way out (Esc, SIGTERM, SIGKILL, the probe finding no ID writer)
# letting go of the lines at the levels the exit sequence, or start-up, or
# the probe leaves.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_gpio_screen.sh VXPROG}
lab_new gpio_screen
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 --baud 1200 -q || exit 1
lab_run "LAB_FILES=$LAB_FILES GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash bash $here/guest_screen.bash $vxprog $LAB_DIR/a.img"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
