#!/bin/bash
# The direct adapter on a real kernel's port I/O: QEMU's ISA parallel port
# at 0x378 with nothing on its pins, reached through ioperm as root. No ID
# writer answers; `ports` ends through the exit sequence, `read` keeps what
# the probe wrote; a user without CAP_SYS_RAWIO and a port that parport_pc
# holds are refused by name.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_direct.sh VXPROG}
lab_new direct
LAB_QEMU=(-chardev null,id=p0 -device isa-parallel,chardev=p0,iobase=0x378,irq=7)
lab_run "
LAB_FILES=$LAB_FILES; VXPROG=$vxprog; . $here/guest.sh
fail() { echo \"FAIL (kernel_direct): \$*\"; cat err 2>/dev/null; exit 1; }
# The data register as the program left it, read through /dev/port.
data() { printf '%d' 0x\$(dd if=/dev/port bs=1 skip=888 count=1 2>/dev/null | od -An -tx1 | tr -d ' '); }
cd \$LAB_DIR
export VXPROG_ADAPTER=direct
grep -q parport /proc/ioports && fail 'a parallel-port driver holds the port before the test'

$vxprog ports > out 2> err; s=\$?
[ \$s = 0 ] || fail \"ports: status \$s\"
sed -n '/^direct:/,/^[^ ]/p' out | grep -qx '  no ID writer answers the probe' || { cat out; fail 'ports: the direct row does not say that no ID writer answers'; }
grep -q refused out err && fail 'ports: the port was refused'
d=\$(data); [ \$((d & 0x3C)) = 0 ] || fail \"ports left CS, SK or the supply high: data register \$d\"
echo \"ports: data register \$d after the exit sequence\"

$vxprog read x.img 2> err; s=\$?
[ \$s = 3 ] || fail \"read: status \$s, not 3\"
grep -qF 'no ID writer answered the probe at 0x378, 0x278 or 0x3BC' err || fail 'read: no word of the probe'
[ -e x.img ] && fail 'read: a file was made'
d=\$(data); [ \$((d & 0x07)) = 7 ] || fail \"read: the lines are not as the probe left them (DI, LOOP_OUT, CS high): data register \$d\"
echo \"read: status 3, data register \$d as the probe left it\"

nobody_copy
setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp \$NOBODY_VXPROG read /tmp/y.img 2> err; s=\$?
[ \$s = 3 ] || fail \"read as nobody: status \$s, not 3\"
grep -qF 'direct port I/O at 0x378 refused (ioperm: Operation not permitted)' err || fail 'read as nobody: not refused by ioperm'
grep -qF CAP_SYS_RAWIO err || fail 'read as nobody: no word of CAP_SYS_RAWIO'
echo \"as nobody: \$(head -1 err)\"

modprobe -d \$LAB_KROOT parport_pc || fail 'modprobe parport_pc'
$vxprog read x.img 2> err; s=\$?
[ \$s = 3 ] || fail \"read with parport_pc: status \$s, not 3\"
grep -qF '0x378 is held by the kernel driver parport0' err || fail 'read with parport_pc: the driver holding the port is not named'
echo \"held: \$(head -1 err)\"
"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms)"
exit $s
