# Runs in the lab's guest: the CH341A board's model over USB/IP. Arguments:
# VXPROG VXUSBIP IMAGE.
. "$GUEST_SH"
source "$E2E_LIB" kernel_ch341a_usbip "$1"
timeout_s=200
vxprog=$1
server=$2
image=$3
export VXPROG_ADAPTER=ch341a
t0=$(date +%s%N)
ms() { echo $((($(date +%s%N) - t0) / 1000000)); }

"$vxprog" image "$work/start.img" >/dev/null 2>&1 || fail "vxprog image"
cp "$image" "$work/f4.img"
"$server" 3240 "$work" ch341a:BOARD:$work/c.img ch341a-serial:SERIAL:$work/s.img ch340:CH340:$work/x.img \
    2>"$work/server.err" &
spid=$!
usbip_ready
usbip_attach 1-1 1-2 1-3
n=0; while [ ! -e /dev/ttyUSB1 ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n + 1)); done
[ -e /dev/ttyUSB1 ] || { dmesg | tail -20; fail "ch341 did not bind to the serial mode and the CH340"; }
# bus/device of each, by product ID, as sysfs has them
where() { for d in /sys/bus/usb/devices/*; do [ "$(cat $d/idVendor 2>/dev/null):$(cat $d/idProduct 2>/dev/null)" = "1a86:$1" ] && printf '%03d/%03d %s\n' "$(cat $d/busnum)" "$(cat $d/devnum)" "${d##*/}"; done | head -1; }
read -r pdev pname <<<"$(where 5512)"
read -r sdev _ <<<"$(where 5523)"
read -r xdev _ <<<"$(where 7523)"
# The kernel's ch341 takes the serial IDs; nothing of the kernel binds the
# programmer's interface, which libusb reaches through usbfs.
driver=$(basename "$(readlink /sys/bus/usb/devices/$pname:1.0/driver 2>/dev/null)" 2>/dev/null)
[ -z "$driver" ] || fail "the programmer's interface is bound to $driver"
echo "attached at $(ms) ms: 5512 at $pdev unbound, 5523 at $sdev and 7523 at $xdev on ch341"
board="CH341A board, bus ${pdev%/*} device ${pdev#*/}"

# ports lists the three, opens the board and finds the chip on the clip
# through the system's own READ.
"$vxprog" ports > "$work/ports" 2>&1
row=$(sed -n '/^ch341a:/,/^[^ ]/p' "$work/ports")
for want in "$board, 1a86:5512, version 3.04, programmer mode (the UIO stream)" \
            "CH341A board in its serial mode (1a86:5523), bus ${sdev%/*} device ${sdev#*/}, 1a86:5523" \
            "CH340 serial chip (1a86:7523), bus ${xdev%/*} device ${xdev#*/}, 1a86:7523" \
            "a clip on the chip at 0x378 on $board, version 3.04, wiring CS=0,SK=3,DI=5,DO=7" \
            "a chip answers on the clip" "UIO wait of 1 us: measured "; do
    echo "$row" | grep -qF "$want" || { cat "$work/ports"; fail "ports does not say: $want"; }
done
echo "ports: $(echo "$row" | grep -F 'UIO wait')"

# Write, read and verify, the words of the model's chip compared.
t=$(ms)
"$vxprog" write --no-backup -q "$work/start.img" 2> "$work/err" || { cat "$work/err"; fail "write: status $?"; }
w=$(($(ms) - t)); t=$(ms)
cmp -s "$work/start.img" "$work/c.img" || fail "write: the model's chip does not hold the image written"
VXPROG_TRACE=$work/c.vcd "$vxprog" read -q "$work/back.img" 2> "$work/err" || { cat "$work/err"; fail "read: status $?"; }
r=$(($(ms) - t)); t=$(ms)
cmp -s "$work/back.img" "$work/c.img" || fail "read: not the model's words"
grep -qF "\$comment adapter ch341a, a clip on the chip, device $board, version 3.04, wiring CS=0,SK=3,DI=5,DO=7, base 0x378" "$work/c.vcd" ||
    { head -12 "$work/c.vcd"; fail "read: the trace's header does not name the board"; }
"$vxprog" verify -q "$work/start.img" 2> "$work/err" || { cat "$work/err"; fail "verify: status $?"; }
echo "write $w ms, read $r ms, verify $(($(ms) - t)) ms"

# The other two are refused by name, with the jumper.
VXPROG_CH341A=d:$sdev "$vxprog" read -q "$work/no.img" 2> "$work/err"; s=$?
[[ $s == 2 ]] && grep -qF "bus ${sdev%/*} device ${sdev#*/} is in its serial mode: move the board's mode jumper" "$work/err" ||
    { cat "$work/err"; fail "the serial mode: status $s"; }
VXPROG_CH341A=d:$xdev "$vxprog" read -q "$work/no.img" 2> "$work/err"; s=$?
[[ $s == 2 ]] && grep -qF "CH340 serial chip (1a86:7523), bus ${xdev%/*} device ${xdev#*/} is a serial chip" "$work/err" ||
    { cat "$work/err"; fail "the CH340: status $s"; }
echo "5523 and 7523 refused by name"

# F4 and F1 on the full screen.
"$vxprog" write --no-backup -q "$image" 2> "$work/err" || { cat "$work/err"; fail "write of the screen's image: status $?"; }
screen_f4_f1 "$work/c.img" "$image"

# Unplugged during a read: "the board has gone", status 3, nothing kept.
port=$(usbip port 2>/dev/null | awk '/^Port/ {p=$2} /1-1/ {print p}' | tr -d : | head -1)
[ -n "$port" ] || { usbip port; fail "no vhci port for 1-1"; }
# At the ID writer's pace, so that the read lasts a few seconds: pulled
# after the check of the wait, during the exchanges.
VXPROG_CLIP_WAIT_US=1000 "$vxprog" read "$work/gone.img" 2> "$work/err" & rpid=$!
sleep 2
usbip detach -p "$port" >/dev/null 2>&1 || fail "usbip detach -p $port"
wait $rpid; s=$?
[[ $s == 3 ]] || { cat "$work/err"; fail "unplugged during a read: status $s, not 3"; }
grep -F "$board" "$work/err" | grep -qF "the board has gone" || { cat "$work/err"; fail "unplugged: not said of the board"; }
[ ! -e "$work/gone.img" ] || fail "unplugged: a file was kept"
echo "unplugged during a read: status 3, nothing kept"
kill $spid
wait $spid
for k in sk_high sk_low; do
    v=$(sed -n "s/^$k //p" "$work/waits-BOARD")
    [ "$v" -ge 2 ] || fail "the shortest $k phase at the pins was $v us"
done
echo "at the pins: $(tr '\n' ' ' < "$work/waits-BOARD")"
echo "all good"
