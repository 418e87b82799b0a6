#!/bin/bash
# The command line on the GPIO adapter, through the real kernel's gpiolib and
# character device: ports, read, write and verify against the chip model's
# words, every wait on the lines at least 1 ms, and the lines given back as
# the exit sequence leaves them.
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lab.bash"
lab_init
vxprog=${1:?usage: t_gpio_cli.sh VXPROG}
lab_new gpio_cli
"$vxprog" image "$LAB_DIR/a.img" --address-a 1234567 --baud 1200 -q || exit 1
"$vxprog" image "$LAB_DIR/b.img" --address-a 765432 --address-b 8 --baud 2400 -q || exit 1
lab_run "
LAB_FILES=$LAB_FILES; VXPROG=$vxprog; . $here/guest.sh
export VXPROG_ADAPTER=gpio
chip_load
chip=\$(chip_path); [ -n \"\$chip\" ] || fail 'no vxlab chip under /dev'

echo '== ports'
\$VXPROG ports > ports.out 2>&1; echo \"status \$?\"; cat ports.out
row=\$(sed -n '/^gpio:/,/^[^ ]/p' ports.out)
echo \"\$row\" | grep -qF \"  \$chip [vxlab], 28 lines, carries every line name of VXPROG_PINS, can be opened\" ||
    fail 'ports: the gpio row does not survey the chip'
echo \"\$row\" | grep -qF \"  the ID writer answers at 0x378 on \$chip [vxlab]\" || fail 'ports: the gpio row does not say the ID writer answers on the chip'
echo \"ports: \$(stat_of freed)\"
case \"\$(stat_of freed)\" in *'CS=0 SK=0 SUPPLY=0') ;; *) fail \"ports left the lines as \$(stat_of freed)\" ;; esac

echo '== read'
set_words_from a.img; echo 1 > \$P/reset
t0=\$(date +%s%N); \$VXPROG read -q got.img; s=\$?; t1=\$(date +%s%N)
[ \$s = 0 ] || fail \"read: status \$s\"
[ \"\$(file_words got.img)\" = \"\$(chip_words)\" ] || fail 'read: the file differs from the chip'
check_waits read
echo \"read: span \$(( (t1 - t0) / 1000000 )) ms, \$(stat_of reads) READ commands; \$(waits_line)\"
echo \"read: \$(stat_of freed)\"
case \"\$(stat_of freed)\" in *'CS=0 SK=0 SUPPLY=0') ;; *) fail \"read left the lines as \$(stat_of freed)\" ;; esac
[ \"\$(stat_of pull_up)\" = 'DO=1 LOOP_IN=1' ] || fail \"the inputs were not given pull-ups: \$(stat_of pull_up)\"

\$VXPROG read -f got.img 2>err || fail 'read without -q'
grep -qF \"read 64 words from the pager at 0x378 on \$chip [vxlab] into got.img\" err || { cat err; fail 'read does not name the chip'; }

echo '== write'
echo 1 > \$P/reset
t0=\$(date +%s%N); \$VXPROG write --no-backup -q b.img; s=\$?; t1=\$(date +%s%N)
[ \$s = 0 ] || fail \"write: status \$s\"
[ \"\$(file_words b.img)\" = \"\$(chip_words)\" ] || { echo \"chip: \$(chip_words)\"; fail 'write: the chip does not hold the file'; }
check_waits write
echo \"write: span \$(( (t1 - t0) / 1000000 )) ms, \$(stat_of writes) WRITE commands, \$(stat_of cycles) write cycles, \$(stat_of reads) READ commands; \$(waits_line)\"
[ \"\$(stat_of busy_starts)\" = 0 ] || fail 'write: a command started while the chip was busy'

echo '== verify'
\$VXPROG verify -q b.img || fail \"verify of the written image: status \$?\"
\$VXPROG verify -q a.img > verify.out 2>&1; s=\$?
[ \$s = 1 ] || { cat verify.out; fail \"verify against another image: status \$s, not 1\"; }
echo 'all good'
"
s=$?
echo "(guest: boot to power-off ${LAB_SPAN_MS} ms, command up at $(cut -d' ' -f1 "$LAB_DIR/up" 2>/dev/null) s)"
exit $s
