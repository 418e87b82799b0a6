#!/bin/bash
# Makes the kernel lab's files under DIR (in the build tree), once:
#   DIR/root/       Debian's kernel image, its modules, headers and kbuild,
#                   unpacked with dpkg -x (no kernel is installed on the host)
#   DIR/vmlinuz     the kernel QEMU boots
#   DIR/initrd.gz   busybox, the virtio and 9p modules and the guest's init
#   DIR/vxgpio.ko   the test suite's GPIO chip, built against those headers
#   DIR/ready       the kernel release, written last
# One version V is taken, the candidate of linux-image-amd64, and every
# package is fetched at exactly V: the archive's suites may hold different
# versions, and the headers must match the image the module is loaded into.
# Exit status 77 (skip) when a tool is missing, 1 when a package is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: setup.sh DIR}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)

# A skip is remembered, so that every test of the lab skips with its reason.
skip() { echo "$*" >"$dir/skipped"; echo "kernel lab skipped: $*" >&2; exit 77; }
fail() { echo "kernel lab set-up: $*" >&2; exit 1; }

. "$here/../tools.bash"
why=$(need_tools qemu-system-x86_64:qemu-system-x86 busybox:busybox-static apt-get:apt apt-cache:apt dpkg:dpkg \
    depmod:kmod cpio:cpio gzip:gzip make:make gcc-12:gcc-12) || skip "$why (make deps installs the test packages)"
rm -f "$dir/skipped"
bb=$(command -v busybox)
ldd "$bb" >/dev/null 2>&1 && skip "$bb is linked dynamically: the initramfs needs busybox-static's"

# The module's source and this script decide the build: a change to either
# builds again, the downloads stay.
stamp=$(cat "$here/setup.sh" "$here/vxgpio.c" "$here/init" | sha1sum | cut -c1-12)
[ -f "$dir/ready" ] && [ "$(sed -n 2p "$dir/ready")" = "$stamp" ] && exit 0

V=$(apt-cache policy linux-image-amd64 2>/dev/null | sed -n 's/^ *Candidate: *//p')
[ -n "$V" ] && [ "$V" != "(none)" ] ||
    fail "apt knows no candidate of linux-image-amd64: run apt-get update, or check the sources list"
# The meta package names the ABI: linux-image-6.1.0-59-amd64.
abi=$(apt-cache show "linux-image-amd64=$V" 2>/dev/null | sed -n 's/^Depends: .*linux-image-\([0-9][^ ]*\)-amd64 .*/\1/p' | head -1)
[ -n "$abi" ] || fail "linux-image-amd64=$V names no linux-image package"
release=$abi-amd64
kbuild=linux-kbuild-$(echo "$abi" | cut -d. -f1,2)
packages="linux-image-$release linux-headers-$release linux-headers-$abi-common $kbuild"

debs=$dir/debs
mkdir -p "$debs"
for p in $packages; do
    ls "$debs/${p}_${V}_"*.deb >/dev/null 2>&1 && continue
    apt-cache show "$p=$V" >/dev/null 2>&1 ||
        fail "$p is not in the archive at version $V, the candidate of linux-image-amd64; the lab needs the image, headers and kbuild of one version (apt-get update, or wait until the mirror has them all)"
    (cd "$debs" && apt-get download -q "$p=$V" >/dev/null 2>&1) || fail "apt-get download $p=$V failed"
done

rm -rf "$dir/root" && mkdir -p "$dir/root"
for f in "$debs"/*_"$V"_*.deb; do dpkg -x "$f" "$dir/root" || fail "dpkg -x $f failed"; done
depmod -b "$dir/root" "$release" || fail "depmod for $release failed"
cp "$dir/root/boot/vmlinuz-$release" "$dir/vmlinuz"
# The headers name their -common part by its installed path.
hdr=$dir/root/usr/src/linux-headers-$release
sed -i "s,/usr/src/linux-headers-$abi-common,$dir/root/usr/src/linux-headers-$abi-common," "$hdr/Makefile"

# Debian's kernel is built with gcc-12; the module must be too.
rm -rf "$dir/module" && mkdir -p "$dir/module"
cp "$here/vxgpio.c" "$dir/module/" && echo 'obj-m := vxgpio.o' > "$dir/module/Kbuild"
make -s -C "$hdr" M="$dir/module" CC=gcc-12 modules >"$dir/module/build.log" 2>&1 ||
    { cat "$dir/module/build.log" >&2; fail "the GPIO chip module did not build against $release"; }
cp "$dir/module/vxgpio.ko" "$dir/vxgpio.ko"

# The initramfs: busybox and what it takes to reach the host's files.
ird=$dir/initrd
rm -rf "$ird" && mkdir -p "$ird"/{bin,sbin,proc,sys,dev,mnt/root,lib/modules,modules}
cp "$bb" "$ird/bin/busybox"
for a in sh dmesg mount umount insmod modprobe mkdir chroot poweroff ip cat echo sleep sync ln; do ln -s busybox "$ird/bin/$a"; done
mods=$(modprobe -d "$dir/root" -S "$release" -a --show-depends 9p 9pnet_virtio virtio_pci 2>/dev/null | awk '$1 == "insmod" {print $2}' | awk '!seen[$0]++')
[ -n "$mods" ] || fail "the 9p and virtio modules of $release were not found"
: >"$ird/modules/order"
for m in $mods; do cp "$m" "$ird/modules/" && basename "$m" >>"$ird/modules/order"; done
cp "$here/init" "$ird/init" && chmod +x "$ird/init"
(cd "$ird" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initrd.gz" || fail "cpio failed"

printf '%s\n%s\n%s\n' "$release" "$stamp" "$V" >"$dir/ready"
echo "kernel lab ready: $release ($V)"
