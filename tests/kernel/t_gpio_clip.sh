#!/bin/bash
# A clip on the chip through the real kernel's gpiolib and character
# device: the suite's GPIO chip with its 93C46 on a clip (no presence loop,
# the supply on throughout), the GPIO adapter with VXPROG_PINS=clip: ports,
# read, write and verify against the chip model's words at the chip's pace
# (every interval the chip sees at least its datasheet minimum, far below
# the ID writer's 1 ms), the clip taken off during a read (status 3, no
# file), no chip on the clip, and the full screen's F1 and F4.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_gpio_clip.sh VXPROG}
lab_new gpio_clip
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 --baud 1200 -q || exit 1
"$vxprog" image "$LAB_DIR/b.img" --address-a 765432 --address-b 8 --baud 2400 -q || exit 1
lab_run "
LAB_FILES=$LAB_FILES; VXPROG=$vxprog; . $here/guest.sh
export VXPROG_ADAPTER=gpio VXPROG_PINS=clip
chip_load clip=1
chip=\$(chip_path); [ -n \"\$chip\" ] || fail 'no vxlab chip under /dev'

echo '== ports'
\$VXPROG ports > ports.out 2>&1; echo \"status \$?\"
row=\$(sed -n '/^gpio:/,/^[^ ]/p' ports.out); echo \"\$row\"
echo \"\$row\" | grep -qF \"  a clip on the chip at 0x378 on \$chip [vxlab]\" || fail 'ports: the clip is not named'
echo \"\$row\" | grep -qF '  a chip answers on the clip' || fail 'ports: the chip on the clip is not found'

echo '== read'
set_words_from a.img; echo 1 > \$P/reset
t0=\$(date +%s%N); \$VXPROG read -q got.img; s=\$?; t1=\$(date +%s%N)
[ \$s = 0 ] || fail \"read: status \$s\"
[ \"\$(file_words got.img)\" = \"\$(chip_words)\" ] || fail 'read: the file differs from the chip'
check_clip_waits read
echo \"read: span \$(( (t1 - t0) / 1000000 )) ms, \$(stat_of reads) READ commands; \$(waits_line)\"
[ \"\$(stat_of pull_up)\" = 'DO=1 LOOP_IN=0' ] || fail \"DO was not given its pull-up, or a loop was asked: \$(stat_of pull_up)\"

echo '== write'
echo 1 > \$P/reset
t0=\$(date +%s%N); \$VXPROG write --no-backup -q b.img; s=\$?; t1=\$(date +%s%N)
[ \$s = 0 ] || fail \"write: status \$s\"
[ \"\$(file_words b.img)\" = \"\$(chip_words)\" ] || { echo \"chip: \$(chip_words)\"; fail 'write: the chip does not hold the file'; }
check_clip_waits write
v=\$(stat_of status_sample); [ \"\$v\" -ge \$CLIP_SV_NS ] || fail \"write: a ready poll read DO \$v ns after CS rose\"
echo \"write: span \$(( (t1 - t0) / 1000000 )) ms, \$(stat_of writes) WRITE commands, \$(stat_of cycles) write cycles; \$(waits_line) status_sample=\$(( v / 1000 ))us\"
[ \"\$(stat_of busy_starts)\" = 0 ] || fail 'write: a command started while the chip was busy'

echo '== verify'
\$VXPROG verify -q b.img || fail \"verify of the written image: status \$?\"
\$VXPROG verify -q a.img > verify.out 2>&1; s=\$?
[ \$s = 1 ] || { cat verify.out; fail \"verify against another image: status \$s, not 1\"; }

echo '== the clip taken off during a read'
# At the chip's pace a read is over before a shell could pull the clip:
# this one runs at the slowest pace, the ID writer's own.
echo 1 > \$P/reset
VXPROG_CLIP_WAIT_US=1000 \$VXPROG read -q off.img 2>err & pid=\$!
n=0; while [ \"\$(stat_of reads)\" -lt 20 ] && [ \$n -lt 2400 ]; do sleep 0.01; n=\$((n + 1)); done
echo 0 > \$P/on_clip
wait \$pid; s=\$?
cat err
[ \"\$(stat_of reads)\" -ge 20 ] || fail 'clip off: the read had not started'
[ \$s = 3 ] || fail \"clip off: status \$s, not 3\"
grep -qF \"no chip on the clip at 0x378 on \$chip [vxlab]\" err || fail 'clip off: no word of the clip'
[ ! -e off.img ] || fail 'clip off: a file was kept'

echo '== no chip on the clip'
\$VXPROG read -q none.img 2>err; s=\$?
cat err
[ \$s = 3 ] || fail \"no chip: status \$s, not 3\"
grep -qF 'no chip on the clip' err || fail 'no chip: not said'
[ ! -e none.img ] || fail 'no chip: a file was kept'
\$VXPROG ports 2>&1 | grep -qF '  no chip on the clip' || fail 'ports: an empty clip is not said'
echo 1 > \$P/on_clip

echo '== the full screen'
LAB_FILES=$LAB_FILES GUEST_SH=$here/guest.sh E2E_LIB=$here/../e2e/lib.bash bash $here/guest_screen.bash $vxprog a.img clip || exit 1
echo 'all good'
"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms, command up at $(cut -d' ' -f1 "$LAB_DIR/up" 2>/dev/null) s)"
exit $s
