# Helpers for the commands the lab's tests run in the guest (POSIX sh).
# Sourced with $LAB_FILES and $VXPROG set by the test.
P=/sys/module/vxgpio/parameters
# Every 1 ms wait the program keeps between two line changes, as the chip
# sees it: each clock phase, CS before the first clock and after the last,
# CS low between commands, DI before its clock edge, SK fall to CS fall at
# the end of a read, DO sampled after its clock edge. A CS pulse of a ready
# poll is as long as the poll and has no wait of its own.
WAIT_KINDS="sk_high sk_low cs_setup cs_hold cs_low di_setup sk_cs do_sample cs_open"
WAIT_NS=1000000
# CS low before the first READ of an exchange: a chip left in the middle of
# a command has seen CS low that long.
OPEN_NS=50000000

fail() { echo "FAIL: $*"; exit 1; }
# A copy of the program that the user nobody can run, in the guest's /tmp:
# the build tree may lie where nobody cannot enter (/root, a home of mode
# 0700). Sets NOBODY_VXPROG.
nobody_copy() {
    NOBODY_VXPROG=/tmp/vxprog-nobody
    cp "$VXPROG" $NOBODY_VXPROG && chmod 755 $NOBODY_VXPROG || fail "copying $VXPROG to $NOBODY_VXPROG"
    setpriv --reuid=65534 --regid=65534 --clear-groups test -x $NOBODY_VXPROG || fail "nobody cannot run $NOBODY_VXPROG"
}
chip_load() { insmod "$LAB_FILES/vxgpio.ko" "$@" || fail "insmod vxgpio.ko"; }
chip_path() { for c in /sys/bus/gpio/devices/gpiochip*; do [ "$(cat $c/../gpio/*/label 2>/dev/null)" = vxlab ] && echo /dev/${c##*/}; done; }
stat_of() { sed -n "s/^$1 //p" $P/stats; }
# The image file (128 bytes, word n high byte first) as the chip's words.
file_words() { od -An -v -tx2 --endian=big "$1" | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
chip_words() { cat $P/words; }
set_words_from() { file_words "$1" > $P/words || fail "setting the words"; }
# Fails when a wait the program must keep was cut short on the lines.
check_waits() {
    for k in $WAIT_KINDS; do
        v=$(stat_of $k)
        [ "$v" = -1 ] && fail "$1: no $k interval seen: the lines did not move as a transaction moves them"
        [ "$v" -ge $WAIT_NS ] || fail "$1: shortest $k interval $v ns, below the $WAIT_NS ns the program must wait"
    done
    # CS stands 1 ms before the first bit, whose SK low phase adds another.
    v=$(stat_of cs_setup)
    [ "$v" -ge $((2 * WAIT_NS)) ] || fail "$1: shortest cs_setup interval $v ns, below the 1 ms after CS rises plus the first bit's 1 ms of SK low"
    v=$(stat_of cs_open)
    [ "$v" -ge $OPEN_NS ] || fail "$1: shortest cs_open interval $v ns, below the $OPEN_NS ns of CS low before a read's first READ"
    [ "$(stat_of together)" = 0 ] || fail "$1: $(stat_of together) writes changed more than one line (lines $(stat_of together_lines))"
}
waits_line() {
    printf 'first to last CS/SK change %s ms; shortest ' $(( $(stat_of span_us) / 1000 ))
    for k in $WAIT_KINDS cs_high; do printf '%s=%s ' $k $(( $(stat_of $k) / 1000 ))us; done; echo
}
# On a clip the waits are the chip's own, each at least its slowest
# datasheet minimum (platform/lines/chip_timing.h): SK high and low, CS low
# and the DI setup at least 1 us, 400 ns and so on; DO sampled at least
# 2 us after its rising SK, the ready poll's first read at least 1 us after
# CS rises. The interval kinds that a clip keeps, with their minimums.
CLIP_KINDS="sk_high:1000 sk_low:1000 cs_setup:250 cs_low:1000 di_setup:400 do_sample:2000"
CLIP_SV_NS=1000
check_clip_waits() {
    for kv in $CLIP_KINDS; do
        k=${kv%%:*}; min=${kv#*:}
        v=$(stat_of $k)
        [ "$v" = -1 ] && fail "$1: no $k interval seen: the lines did not move as a transaction moves them"
        [ "$v" -ge "$min" ] || fail "$1: shortest $k interval $v ns, below the chip's $min ns"
    done
    [ "$(stat_of together)" = 0 ] || fail "$1: $(stat_of together) writes moved SK with another line (lines $(stat_of together_lines))"
}
