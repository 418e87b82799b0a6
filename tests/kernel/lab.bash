# The kernel lab: Debian's packaged kernel booted under QEMU, the host's
# files seen read-only over virtio-9p, one command run in the guest.
# Sourced by the lab's test scripts.
#
# Interface
#   LAB_FILES     the lab's files made by setup.sh (vmlinuz, initrd.gz,
#                 vxgpio.ko, root/): set by the test's caller (CTest), or
#                 passed to lab_init
#   lab_init [FILES]
#                 checks QEMU and the lab's files; exits 77 (skip) with the
#                 reason when the lab cannot run here
#   lab_new NAME  a fresh run directory $LAB_DIR (under $LAB_FILES/runs),
#                 shared read-write with the guest at the same path; the
#                 guest's command starts there, with HOME=$LAB_DIR/home
#   LAB_QEMU=(...)     extra QEMU arguments for the next boot, e.g.
#                 (-device qemu-xhci -device usb-serial,...)
#   LAB_MODULES="a b"  extra guest modules, loaded before the command by
#                 kmod's modprobe from the unpacked kernel (vhci-hcd,
#                 usbip-core, xhci-pci, ftdi_sio ...); their failures go to
#                 $LAB_DIR/guest.log. The guest's `lo` is always up.
#   LAB_TIMEOUT   seconds a run may take, boot included (default 540, inside CTest's 600)
#   LAB_BOOT_TIMEOUT  seconds until the guest's command starts (default 120)
#   LAB_ACCEL     QEMU accelerators, tried in order (default tcg; kvm:tcg)
#   lab_start 'SCRIPT'
#                 boots the guest in the background; SCRIPT (sh) runs in
#                 the guest as root, chrooted into the host's /, with
#                 /proc /sys /dev /dev/pts, a tmpfs on /tmp and /run;
#                 $LAB_DIR, $LAB_KROOT (the unpacked kernel's root, for
#                 `modprobe -d $LAB_KROOT`) and LAB_GUEST=1 are set
#   lab_wait      waits for the guest to end; its output is $LAB_DIR/out,
#                 its status $LAB_STATUS (also lab_wait's status); a guest
#                 that does not come up or does not end in time is killed,
#                 its console's tail printed, and lab_wait returns 125
#                 (LAB_SPAN_MS: boot to power-off, in ms)
#   lab_run 'SCRIPT'   lab_start, lab_wait, then prints the output
#   lab_monitor 'CMD'  a QEMU monitor command (sendkey ..., device_del ...)
#                 to the running guest; prints the monitor's answer
#   lab_await FILE [SECONDS]
#                 waits until the guest has made $LAB_DIR/FILE
#   The guest's kernel log goes to $LAB_DIR/console.log (serial console).
#   A new test: tests/kernel/t_NAME.sh, run by CTest as kernel_NAME with the
#   built vxprog as its argument; tests/kernel/guest.sh has helpers for
#   the guest's side (the GPIO chip module's parameters, image files), and
#   a guest script in bash may source tests/e2e/lib.bash for tmux.
# Example (a USB/IP client in the guest):
#   . tests/kernel/lab.bash; lab_init; lab_new mine
#   LAB_MODULES="usbip-core vhci-hcd"
#   lab_run 'my-server --port 3240 & usbip attach -r 127.0.0.1 -b 1-1; ...'
#   LAB_VGA=1     the guest's VGA console works (tty1, /dev/vcsa1): SeaBIOS,
#                 not qboot, starts it. Its PS/2 keyboard is there either
#                 way, for lab_monitor 'sendkey ...'.

. "$(dirname "${BASH_SOURCE[0]}")/../tools.bash"

lab_fail() { echo "kernel lab: $*" >&2; exit 1; }

lab_init() {
    LAB_FILES=${1:-${LAB_FILES:-}}
    [ -n "$LAB_FILES" ] || lab_fail "LAB_FILES is not set (the directory setup.sh made)"
    local why
    why=$(need_tools qemu-system-x86_64:qemu-system-x86 python3:python3) || { echo "skipped: $why"; exit 77; }
    if [ ! -f "$LAB_FILES/ready" ]; then
        [ -f "$LAB_FILES/skipped" ] && { echo "skipped: $(cat "$LAB_FILES/skipped")"; exit 77; }
        lab_fail "$LAB_FILES/ready is missing: the lab's set-up (tests/kernel/setup.sh) has not run or failed"
    fi
    LAB_RELEASE=$(sed -n 1p "$LAB_FILES/ready")
    LAB_KROOT=$LAB_FILES/root
    # TCG unless asked: a /dev/kvm that opens is no proof that KVM runs a
    # guest (nested, it may spin without ever starting the kernel), and the
    # lab must not depend on it. LAB_ACCEL=kvm:tcg tries KVM first.
    LAB_ACCEL=${LAB_ACCEL:-tcg}
    LAB_QEMU=()
    LAB_MODULES=
    LAB_TIMEOUT=${LAB_TIMEOUT:-540}
    LAB_BOOT_TIMEOUT=${LAB_BOOT_TIMEOUT:-120}
    # The source tree and the build tree, which the guest's own tmpfs on
    # /tmp, /run or /dev/shm must not hide when the clone lies there.
    LAB_KEEP="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd),$(cd "$LAB_FILES/.." && pwd)"
}

lab_new() {
    LAB_DIR=$LAB_FILES/runs/$1
    rm -rf "$LAB_DIR" && mkdir -p "$LAB_DIR/home" || lab_fail "cannot make $LAB_DIR"
}

lab_start() {
    printf '%s\n' "$1" >"$LAB_DIR/cmd"
    rm -f "$LAB_DIR/rc" "$LAB_DIR/up" "$LAB_DIR/out"
    local accel=() a
    IFS=: read -ra a <<<"$LAB_ACCEL"
    for x in "${a[@]}"; do accel+=(-accel "$x"); done
    local mods=${LAB_MODULES// /,} bios=()
    # qboot starts the kernel about 2 s sooner than SeaBIOS under TCG, but
    # leaves the VGA uninitialised, and the kernel's VTs then stand on its
    # dummy console: a guest whose VGA console is used keeps SeaBIOS.
    if [ "${LAB_VGA:-0}" = 0 ] && [ -f /usr/share/qemu/qboot.rom ]; then bios=(-bios /usr/share/qemu/qboot.rom); fi
    LAB_T0=$(date +%s%N)
    qemu-system-x86_64 "${accel[@]}" "${bios[@]}" -m 512 -smp "${LAB_SMP:-1}" -nodefaults -no-reboot \
        -display none -vga std -serial "file:$LAB_DIR/console.log" \
        -monitor "unix:$LAB_DIR/monitor,server,nowait" \
        -kernel "$LAB_FILES/vmlinuz" -initrd "$LAB_FILES/initrd.gz" \
        -append "console=ttyS0 loglevel=4 panic=-1 quiet lab.dir=$LAB_DIR lab.kroot=$LAB_KROOT lab.mods=$mods lab.keep=$LAB_KEEP" \
        -fsdev local,id=host,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=host,mount_tag=host \
        -fsdev "local,id=scratch,path=$LAB_DIR,security_model=none" \
        -device virtio-9p-pci,fsdev=scratch,mount_tag=scratch \
        "${LAB_QEMU[@]}" >"$LAB_DIR/qemu.log" 2>&1 &
    LAB_PID=$!
    # A test killed by CTest's timeout or ^C takes its guest with it.
    trap '[ -z "$LAB_PID" ] || kill "$LAB_PID" 2>/dev/null' EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
}

lab_wait() {
    local limit=$((SECONDS + LAB_TIMEOUT)) boot_limit=$((SECONDS + LAB_BOOT_TIMEOUT)) why=
    while kill -0 "$LAB_PID" 2>/dev/null; do
        if [ ! -f "$LAB_DIR/up" ] && [ $SECONDS -ge $boot_limit ]; then
            why="the guest did not come up within ${LAB_BOOT_TIMEOUT} s (no command started)"
            break
        fi
        if [ $SECONDS -ge $limit ]; then
            why="the guest's command did not end within ${LAB_TIMEOUT} s"
            break
        fi
        sleep 0.1
    done
    if [ -n "$why" ]; then
        kill "$LAB_PID"; wait "$LAB_PID" 2>/dev/null; LAB_PID=
        echo "kernel lab: $why; killed" >&2
        echo "--- QEMU:" >&2; cat "$LAB_DIR/qemu.log" >&2
        echo "--- its console (tail):" >&2; tail -20 "$LAB_DIR/console.log" >&2
        LAB_STATUS=125; return 125
    fi
    wait "$LAB_PID"
    local q=$?
    LAB_PID=
    LAB_SPAN_MS=$((($(date +%s%N) - LAB_T0) / 1000000))
    if [ ! -f "$LAB_DIR/rc" ]; then
        echo "kernel lab: the guest ended (QEMU status $q) without running the command" >&2
        cat "$LAB_DIR/qemu.log" >&2
        echo "--- its console (tail):" >&2; tail -20 "$LAB_DIR/console.log" >&2
        LAB_STATUS=125; return 125
    fi
    LAB_STATUS=$(cat "$LAB_DIR/rc")
    return "$LAB_STATUS"
}

lab_run() {
    lab_start "$1"
    lab_wait
    local s=$?
    cat "$LAB_DIR/out" 2>/dev/null
    return $s
}

lab_monitor() {
    python3 - "$LAB_DIR/monitor" "$1" <<'PY'
import socket, sys, time
s = socket.socket(socket.AF_UNIX)
for _ in range(100):
    try:
        s.connect(sys.argv[1]); break
    except OSError:
        time.sleep(0.1)
s.settimeout(5)
def until_prompt():
    buf = b""
    while not buf.endswith(b"(qemu) "):
        chunk = s.recv(4096)
        if not chunk: break
        buf += chunk
    return buf
until_prompt()
s.sendall(sys.argv[2].encode() + b"\n")
out = until_prompt().decode(errors="replace").replace("\r", "")
lines = [l for l in out.split("\n")[1:] if not l.startswith("(qemu)")]
sys.stdout.write("\n".join(lines).strip() + ("\n" if "".join(lines).strip() else ""))
PY
}

lab_await() {
    local limit=$((SECONDS + ${2:-120}))
    while [ ! -e "$LAB_DIR/$1" ]; do
        kill -0 "$LAB_PID" 2>/dev/null || return 1
        [ $SECONDS -lt $limit ] || return 1
        sleep 0.1
    done
}
