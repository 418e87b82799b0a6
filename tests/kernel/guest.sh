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

# vxusbip's ready file in $work, or its errors.
usbip_ready() {
    local n=0
    while [ ! -e "$work/ready" ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
    [ -e "$work/ready" ] || { cat "$work/server.err"; fail "vxusbip did not come up"; }
}
# Each busid attached to vhci-hcd. usbip reads vhci-hcd's state through
# sysfs, which may be changing under it while the device before is
# enumerated: it is tried again then.
usbip_attach() {
    local b tries
    for b in "$@"; do
        tries=0
        until usbip attach -r 127.0.0.1 -b $b > "$work/attach" 2>&1; do
            tries=$((tries + 1))
            [ $tries -lt 60 ] || { cat "$work/attach"; dmesg | tail; fail "usbip attach $b"; }
            sleep 0.5
        done
    done
}
# F4 then F1 on the full screen (start_program's VAR=VALUE arguments after
# the two files): the model's chip holds IMAGE, whose address A is 1234567;
# the screen reads it and writes back what it read, which MODEL_IMAGE, the
# model's words, then holds.
screen_f4_f1() {
    local model=$1 image=$2 t
    shift 2
    start_program 80 25 "$@"
    wait_for_text "Esc-Exit"
    t=$(date +%s%N)
    tm send-keys -t vx F4
    wait_for_text "Read OK ! Press any Key to Continus"
    echo "F4: $((($(date +%s%N) - t) / 1000000)) ms"
    screen_text | grep -q "Address A      : 1234567" || fail "F4: address A is not the model's 1234567"
    tm send-keys -t vx Enter
    wait_for_gone "Read OK"
    t=$(date +%s%N)
    tm send-keys -t vx F1
    wait_for_text "Write OK! Press any key to continus"
    echo "F1: $((($(date +%s%N) - t) / 1000000)) ms"
    # Words 0 to 59 as they were.
    cmp -s -n 120 "$model" "$image" || fail "F1: the model's chip does not hold the words the screen showed"
    tm send-keys -t vx Enter
    wait_for_gone "Write OK"
    tm send-keys -t vx Escape
    wait_for_end
    [[ $result_status == 0 ]] || fail "Esc: status $result_status"
    tm kill-server
}
