#!/bin/bash
# What the GPIO adapter says when the real kernel refuses it: a line held by
# another consumer, a chip this user may not open, the chip removed in the
# middle of a read, and a probe that finds no ID writer (read and ports),
# with the lines let go of as each way out leaves them.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_gpio_refusals.sh VXPROG}
lab_new gpio_refusals
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 -q || exit 1
lab_run "
LAB_FILES=$LAB_FILES; VXPROG=$vxprog; . $here/guest.sh
export VXPROG_ADAPTER=gpio
chip_load
set_words_from a.img
chip=\$(chip_path)
expect() { # expect NAME STATUS TEXT: the last run's status and standard error
    [ \"\$s\" = \"\$2\" ] || { cat err; fail \"\$1: status \$s, not \$2\"; }
    grep -qF -- \"\$3\" err || { cat err; fail \"\$1: standard error does not say: \$3\"; }
    echo \"\$1: \$(cat err)\"
}
# The chip that could not be had is said first, before that no ID writer
# answered.
cause_first() { head -1 err | grep -qF 'no ID writer' && { cat err; fail \"\$1: the first line is not the cause\"; }; true; }

echo 22 > \$P/hog || fail 'the kernel did not take line 22'
\$VXPROG read -q busy.img 2>err; s=\$?
expect 'line held' 3 'CS (line 22) is held by \"lab-hog\"'
cause_first 'line held'
[ ! -e busy.img ] || fail 'line held: a file was made'
echo -1 > \$P/hog

nobody_copy
setpriv --reuid=65534 --regid=65534 --clear-groups env VXPROG_ADAPTER=gpio HOME=/tmp \$NOBODY_VXPROG read -q /tmp/denied.img 2>err; s=\$?
expect 'no permission' 3 \"\$chip (Permission denied)\"
cause_first 'no permission'
grep -qF 'udev rule' err || fail 'no permission: no word of the udev rule'

echo 0 > \$P/loop; echo 1 > \$P/reset
\$VXPROG read -q noloop.img 2>err; s=\$?
expect 'loop open, read' 3 'no ID writer'
echo \"read, no ID writer: \$(stat_of freed)\"
[ \"\$(stat_of freed)\" = 'DI=1 LOOP_OUT=1 CS=1 SK=0 SUPPLY=0' ] || fail 'read with no ID writer: the lines were not left as the probe wrote them'
echo 1 > \$P/reset
\$VXPROG ports >ports.out 2>&1
grep -A3 '^gpio:' ports.out
echo \"ports, no ID writer: \$(stat_of freed)\"
[ \"\$(stat_of freed)\" = 'DI=1 LOOP_OUT=1 CS=0 SK=0 SUPPLY=0' ] || fail 'ports with no ID writer did not end through the exit sequence'
echo 1 > \$P/loop

# Last: a chip removed while its lines are held cannot come back (gpiolib
# keeps a hold on the module), so nothing comes after this.
echo 1 > \$P/reset
\$VXPROG read -q gone.img 2>err & pid=\$!
n=0; while [ \"\$(stat_of reads)\" -lt 10 ] && [ \$n -lt 2400 ]; do sleep 0.05; n=\$((n + 1)); done
[ \"\$(stat_of reads)\" -ge 10 ] || fail 'chip removed: the read did not start'
echo 0 > \$P/present
wait \$pid; s=\$?
expect 'chip removed' 3 'the GPIO chip has gone'
grep -qF \"no chip answered on the ID writer at 0x378 on \$chip [vxlab] while reading\" err || fail 'chip removed: the chip is not named'
[ ! -e gone.img ] || fail 'chip removed: a file was kept'
[ ! -e \$chip ] || fail 'chip removed: \$chip is still there'

echo 'all good'
"
