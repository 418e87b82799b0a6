# Runs in the lab's guest: the FTDI chip model over USB/IP. Arguments:
# VXPROG VXUSBIP.
. "$GUEST_SH"
source "$E2E_LIB" kernel_ftdi_usbip "$1"
timeout_s=240
vxprog=$1
server=$2
export VXPROG_ADAPTER=ftdi
t0=$(date +%s%N)
ms() { echo $((($(date +%s%N) - t0) / 1000000)); }

"$vxprog" image "$work/start.img" >/dev/null 2>&1 || fail "vxprog image"
# The 5 x FT232H and the 5 % fast FT232R hold the image from the start:
# they are only read.
cp "$work/start.img" "$work/h5.img"
cp "$work/start.img" "$work/f5.img"
VXUSBIP_LOG=$LAB_DIR/urbs.log "$server" 3240 "$work" ft232r:A10K3:$work/r.img ft232h:FT4XQ:$work/h.img ft232bm:BM001:$work/bm.img \
    ft230x:X0001:$work/x.img ft232r:FAST1:$work/fast.img:1.02@3000 ft232h:H5X01:$work/h5.img:1.0:5 \
    ft232r:FAST5:$work/f5.img:1.05 ft232h+clip:CLIP1:$work/clip.img ft232h+empty:CLIP0:$work/empty.img \
    2>"$work/server.err" &
spid=$!
usbip_ready
usbip list -r 127.0.0.1 > "$work/list" 2>&1 || { cat "$work/list"; fail "usbip list"; }
usbip_attach 1-1 1-2 1-3 1-4 1-5 1-6 1-7 1-8 1-9
n=0; while [ ! -e /dev/ttyUSB8 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e /dev/ttyUSB8 ] || { dmesg | tail -20; fail "ftdi_sio did not bind to the nine cables"; }
echo "attached at $(ms) ms: $(usbip port 2>/dev/null | grep -c '^Port')"
# bus/device and speed of each, by serial, as sysfs has them
where() { for d in /sys/bus/usb/devices/*; do [ "$(cat $d/serial 2>/dev/null)" = "$1" ] && printf '%03d/%03d %s\n' "$(cat $d/busnum)" "$(cat $d/devnum)" "$(cat $d/speed)"; done | head -1; }
read -r rdev rspeed <<<"$(where A10K3)"
read -r hdev hspeed <<<"$(where FT4XQ)"
read -r bmdev _ <<<"$(where BM001)"
read -r xdev _ <<<"$(where X0001)"
read -r h5dev _ <<<"$(where H5X01)"
[ "$rspeed" = 12 ] || fail "the FT232R is at $rspeed Mb/s, not full speed"
[ "$hspeed" = 480 ] || fail "the FT232H is at $hspeed Mb/s, not high speed"
echo "FT232R $rdev at $rspeed Mb/s, FT232H $hdev at $hspeed Mb/s"

# ports lists the modelled cables.
"$vxprog" ports > "$work/ports" 2>&1
row=$(sed -n '/^ftdi:/,/^[^ ]/p' "$work/ports")
# How every message names each cable: bus and device as lsusb shows them.
name() { echo "FTDI $1, bus ${2%/*} device ${2#*/}, serial $3"; }
for want in "$(name FT232R "$rdev" A10K3), 0403:6001, synchronous bit-bang on eight pins" \
            "$(name FT232H "$hdev" FT4XQ), 0403:6014, synchronous bit-bang on eight pins" \
            "$(name FT232BM "$bmdev" BM001), 0403:6001, no synchronous bit-bang on eight pins" \
            "$(name FT230X "$xdev" X0001), 0403:6015, no synchronous bit-bang on eight pins"; do
    echo "$row" | grep -qF "$want" || { cat "$work/ports"; fail "ports does not list: $want"; }
done
echo "ports: $(echo "$row" | wc -l) lines"

# The clock checked through the real stack: the ratio found, the rates
# beside the nominal one. An FT232H at 5 x runs at 25600 Bd, which gives it
# the tick of 16 x at 8000 Bd. (The other cables' checks run in every
# command below.)
for c in "d:$h5dev 5 25600 128000"; do
    set -- $c
    VXPROG_FTDI=$1 "$vxprog" ports > "$work/ports1" 2>&1
    line=$(grep -F "bit-bang clock" "$work/ports1") || { cat "$work/ports1"; fail "ports on $1: no line of the clock"; }
    echo "$line" | grep -qF "bit-bang clock $2 x $3 Bd: nominal $4 Hz, measured " ||
        { echo "$line"; fail "ports on $1: not $2 x $3 Bd"; }
    echo "$1:${line#*serial}"
done

# The clock check refuses a cable it could not time because the host was
# late in every run ("try again on a quieter machine"). Under emulation on
# a loaded machine that happens; the lab tries again, as a user would.
# again FILE COMMAND...: COMMAND with its output in FILE, tried up to three
# times while the refusal is that one.
again() {
    local file=$1 s n
    shift
    for n in 1 2 3; do
        "$@" > "$file" 2>&1
        s=$?
        grep -qF "its bit-bang clock could not be timed" "$file" || return $s
        echo "a cable's clock could not be timed on a late host: try $n of 3 ($*)"
    done
    return $s
}

# Write, read and verify on each, the words of the model's chip compared.
for c in "s:0x0403:0x6001:A10K3 r" "d:$hdev h"; do
    set -- $c
    t=$(ms)
    again "$work/err" env VXPROG_FTDI=$1 "$vxprog" write --no-backup -q "$work/start.img" ||
        { cat "$work/err"; cp "$work"/*.img "$LAB_DIR/" 2>/dev/null; fail "write on $1: status $?"; }
    w=$(($(ms) - t)); t=$(ms)
    cmp -s "$work/start.img" "$work/$2.img" || fail "write on $1: the model's chip does not hold the image written"
    again "$work/err" env VXPROG_FTDI=$1 VXPROG_TRACE=$work/$2.vcd "$vxprog" read -q "$work/back-$2.img" ||
        { cat "$work/err"; fail "read on $1: status $?"; }
    r=$(($(ms) - t)); t=$(ms)
    cmp -s "$work/back-$2.img" "$work/$2.img" || fail "read on $1: not the model's words"
    [ $2 = r ] && cable=$(name FT232R "$rdev" A10K3) || cable=$(name FT232H "$hdev" FT4XQ)
    grep -qF "\$comment adapter ftdi, device $cable, base 0x378 \$end" "$work/$2.vcd" ||
        { head -12 "$work/$2.vcd"; fail "read on $1: the trace's header does not name $cable"; }
    again "$work/err" env VXPROG_FTDI=$1 "$vxprog" verify -q "$work/start.img" || { cat "$work/err"; fail "verify on $1: status $?"; }
    echo "$1: write $w ms, read $r ms, verify $(($(ms) - t)) ms"
done

# Refused, naming the device found and what VXPROG_FTDI asked for.
VXPROG_FTDI=s:0x0403:0x6001:BM001 "$vxprog" read -q "$work/no.img" 2> "$work/err"; s=$?
[[ $s == 2 ]] && grep -qF "$(name FT232BM "$bmdev" BM001) (VXPROG_FTDI=s:0x0403:0x6001:BM001) has no synchronous bit-bang" "$work/err" ||
    { cat "$work/err"; fail "the FT232BM: status $s"; }
again "$work/err" env VXPROG_FTDI=d:$xdev "$vxprog" read -q "$work/no.img"; s=$?
[[ $s == 2 ]] && grep -qF "$(name FT230X "$xdev" X0001) (VXPROG_FTDI=d:$xdev) has no synchronous bit-bang" "$work/err" ||
    { cat "$work/err"; fail "the FT230X: status $s"; }
echo "FT232BM and FT230X refused by name"

# A chip whose clock runs 2 % fast once it has been checked, past the
# 0.25 % the stream allows for beyond what the check measured: its waits
# fall short at the pins, and the model's clock shows it (the waits are
# checked once the server has ended). The lab's chip catches a short wait;
# no check at open could. Unless a loaded host widened the check's bound
# past the 2 %: the waits are then counted at that bound and hold.
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6001:FAST1 "$vxprog" -v read "$work/fast-back.img" ||
    { cat "$work/err"; fail "read on the fast chip: status $?"; }
f1_line=$(grep -F "bit-bang clock" "$work/err" | head -1)
f1_nominal=$(echo "$f1_line" | sed -n 's/.*nominal \([0-9]*\) Hz.*/\1/p')
f1_counted=$(echo "$f1_line" | sed -n 's/.*waits counted at \([0-9]*\) Hz.*/\1/p')
[ -n "$f1_nominal" ] && [ -n "$f1_counted" ] || { cat "$work/err"; fail "read -v on the fast chip: no line of its clock"; }
# One 5 % fast from the start is refused at open, before the probe, when
# the check bounds its clock closely. On a loaded host the bound from above
# widens past the 5 %: the waits are then counted at that bound, and the
# read goes on with every wait at the pins still its length (checked below,
# once the server has ended). A read with a short wait fails either way.
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6001:FAST5 "$vxprog" read -q "$work/f5-back.img"; f5=$?
if [[ $f5 == 2 ]]; then
    grep -qF "serial FAST5: its bit-bang clock ran at " "$work/err" && grep -qF "give VXPROG_FTDI_TIMING=host" "$work/err" ||
        { cat "$work/err"; fail "the 5 % fast chip: status 2, not refused by its clock"; }
    [ ! -e "$work/f5-back.img" ] || fail "the 5 % fast chip: refused, yet a file was kept"
    echo "FAST5 refused: $(sed -n 's/.*its bit-bang clock ran at \([0-9]* Hz at least, [0-9.]* %\).*/\1/p' "$work/err")"
elif [[ $f5 == 0 ]]; then
    cmp -s "$work/f5-back.img" "$work/f5.img" || fail "the 5 % fast chip: read with status 0, not the model's words"
    echo "FAST5 read: its clock bounded loosely, the waits counted at the bound"
else
    cat "$work/err"; fail "the 5 % fast chip: status $f5"
fi
# The FT232H at 5 x: a read, its waits kept at the pins.
again "$work/err" env VXPROG_FTDI=d:$h5dev "$vxprog" read -q "$work/back-h5.img" || { cat "$work/err"; fail "read on the 5 x FT232H: status $?"; }
cmp -s "$work/back-h5.img" "$work/start.img" || fail "read on the 5 x FT232H: not the model's words"

# A clip on the chip on an FT232H (VXPROG_PINS=clip): ports finds the chip
# with a READ, write, read and verify at the chip's pace, the trace's
# header says clip; an empty clip is no chip, status 3, nothing kept.
read -r clipdev _ <<<"$(where CLIP1)"
export VXPROG_PINS=clip
again "$work/ports-clip" env VXPROG_FTDI=s:0x0403:0x6014:CLIP1 "$vxprog" ports
grep -qF "  a clip on the chip at 0x378 on $(name FT232H "$clipdev" CLIP1)" "$work/ports-clip" &&
    grep -qF "  a chip answers on the clip" "$work/ports-clip" || { cat "$work/ports-clip"; fail "ports on the clip"; }
t=$(ms)
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6014:CLIP1 "$vxprog" write --no-backup -q "$work/start.img" ||
    { cat "$work/err"; fail "write on the clip: status $?"; }
w=$(($(ms) - t)); t=$(ms)
cmp -s "$work/start.img" "$work/clip.img" || fail "write on the clip: the chip does not hold the image written"
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6014:CLIP1 VXPROG_TRACE=$work/clip.vcd "$vxprog" read -q "$work/back-clip.img" ||
    { cat "$work/err"; fail "read on the clip: status $?"; }
r=$(($(ms) - t)); t=$(ms)
cmp -s "$work/back-clip.img" "$work/clip.img" || fail "read on the clip: not the chip's words"
grep -qF "\$comment adapter ftdi, a clip on the chip, device $(name FT232H "$clipdev" CLIP1), base 0x378 \$end" \
    "$work/clip.vcd" || { head -12 "$work/clip.vcd"; fail "read on the clip: the trace's header does not say clip"; }
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6014:CLIP1 "$vxprog" verify -q "$work/start.img" ||
    { cat "$work/err"; fail "verify on the clip: status $?"; }
echo "clip: write $w ms, read $r ms, verify $(($(ms) - t)) ms"
again "$work/err" env VXPROG_FTDI=s:0x0403:0x6014:CLIP0 "$vxprog" read -q "$work/none.img"; s=$?
[[ $s == 3 ]] && grep -qF "no chip on the clip" "$work/err" || { cat "$work/err"; fail "an empty clip: status $s"; }
[ ! -e "$work/none.img" ] || fail "an empty clip: a file was kept"
unset VXPROG_PINS
echo "an empty clip: status 3, nothing kept"

# ftdi_sio has every cable back after the program.
[ -e /dev/ttyUSB8 ] || { dmesg | tail; fail "a ttyUSB is gone after the program"; }
dmesg | tail -5 | grep -q "FTDI USB Serial Device converter now attached to ttyUSB" ||
    { dmesg | tail; fail "ftdi_sio is not attached again"; }

# Unplugged during a read: "the cable has gone", status 3, nothing kept.
port=$(usbip port 2>/dev/null | awk '/^Port/ {p=$2} /1-1/ {print p}' | tr -d : | head -1)
[ -n "$port" ] || { usbip port; fail "no vhci port for 1-1"; }
VXPROG_FTDI=s:0x0403:0x6001:A10K3 "$vxprog" read "$work/gone.img" 2> "$work/err" & rpid=$!
sleep 1.5
usbip detach -p "$port" >/dev/null 2>&1 || fail "usbip detach -p $port"
wait $rpid; s=$?
[[ $s == 3 ]] || { cat "$work/err"; fail "unplugged during a read: status $s, not 3"; }
grep -F "$(name FT232R "$rdev" A10K3): " "$work/err" | grep -qF "the cable has gone" ||
    { cat "$work/err"; fail "unplugged: not said, or not of the cable by its bus, device and serial"; }
[ ! -e "$work/gone.img" ] || fail "unplugged: a file was kept"
echo "unplugged during a read: status 3, $(grep -c . "$work/err") lines, nothing kept"
kill $spid
wait $spid
# Every SK phase held its 1 ms at the pins of the chips at their nominal
# clock; on the fast one some fell short.
checked="A10K3 FT4XQ H5X01"
[[ $f5 == 0 ]] && checked="$checked FAST5"
for s in $checked; do
    for k in sk_high sk_low; do
        v=$(sed -n "s/^$k //p" "$work/waits-$s")
        [ "$v" -ge 1000 ] || fail "$s: the shortest $k phase at the pins was $v us"
    done
    echo "$s at the pins: $(tr '\n' ' ' < "$work/waits-$s")"
done
# On the clip every SK phase held at least a tick of the cable's clock
# (7.8 us), above the chip's 1 us, and far below the ID writer's 1 ms.
for k in sk_high sk_low; do
    v=$(sed -n "s/^$k //p" "$work/waits-CLIP1")
    [ "$v" -ge 7 ] && [ "$v" -lt 1000 ] || fail "CLIP1: the shortest $k phase at the pins was $v us"
done
echo "CLIP1 at the pins: $(tr '\n' ' ' < "$work/waits-CLIP1")"
v=$(sed -n "s/^sk_high //p" "$work/waits-FAST1")
if [ $((f1_counted * 100)) -lt $((f1_nominal * 102)) ]; then
    [ "$v" -ge 0 ] && [ "$v" -lt 1000 ] || fail "the chip 2 % fast: the shortest SK high phase was $v us, not short"
    echo "FAST1 (2 % fast) at the pins: $(tr '\n' ' ' < "$work/waits-FAST1")"
else
    [ "$v" -ge 1000 ] || fail "the chip 2 % fast, its waits counted at $f1_counted Hz: the shortest SK high phase was $v us"
    echo "FAST1 (2 % fast) counted at $f1_counted Hz, the check's bound past the 2 %: $(tr '\n' ' ' < "$work/waits-FAST1")"
fi
echo "all good"
