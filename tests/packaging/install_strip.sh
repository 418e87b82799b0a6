#!/usr/bin/env bash
# `cmake --install --strip` puts exactly the program, its manual page, the
# udev rules, the README with its doc pages and the modprobe example in place, the program
# without debug sections or symbols; `make install` and `make uninstall` do
# the same and take it all away again, a staged install only with its own
# DESTDIR; a prefix that cannot be written is
# refused with a word on sudo before anything is built.
# Usage: install_strip.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1 build=$2 bin=$3
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v readelf >/dev/null || { echo "readelf is not installed (package binutils)" >&2; exit 77; }

# The adapters' udev rules, as their vxprog_adapter() calls name them.
mapfile -t rules < <(sed -n 's/^VXPROG_UDEV_RULES:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n')
[ ${#rules[@]} -gt 0 ] || fail "the build in $build names no udev rules (VXPROG_UDEV_RULES in its CMakeCache.txt)"
expected=$({
    echo bin/vxprog
    for r in "${rules[@]}"; do echo "lib/udev/rules.d/$(basename "$r")"; done
    printf '%s\n' share/doc/vxprog/README.md share/doc/vxprog/examples/blacklist-lp.conf share/man/man1/vxprog.1
    for page in "$src"/doc/*.md; do echo "share/doc/vxprog/doc/$(basename "$page")"; done
} | sort)

# installed_files ROOT: what is under ROOT, files and links, one a line.
installed_files() { (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n' | sort); }

# debug_sections FILE: the names of its debug and symbol-table sections.
debug_sections() { readelf -S --wide "$1" | { grep -oE '\.(debug_[a-z_]+|symtab)' || true; } | sort -u | tr '\n' ' '; }

cmake --install "$build" --prefix "$tmp/strip" --strip >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install --strip failed"; }
got=$(installed_files "$tmp/strip")
[ "$got" = "$expected" ] || fail "cmake --install --strip installed:
$got
expected:
$expected"
sections=$(debug_sections "$tmp/strip/bin/vxprog")
[ -z "$sections" ] || fail "the stripped vxprog keeps $sections"
# The check above means something only where the build has debug
# information to lose.
case $(grep -s '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt") in
*=Debug|*=RelWithDebInfo)
    [ -n "$(debug_sections "$bin")" ] || fail "the build's own vxprog has no debug sections" ;;
esac
for f in "$src/man/vxprog.1" "${rules[@]}" "$src/packaging/modprobe/blacklist-lp.conf"; do
    cmp -s "$f" "$tmp/strip/$(grep -F "$(basename "$f")" <<<"$expected")" || fail "the installed $f differs"
done
VXPROG_ADAPTER=nonsense "$tmp/strip/bin/vxprog" </dev/null >/dev/null 2>&1 && fail "the stripped vxprog accepted a bad setting"
[ $? = 2 ] || fail "the stripped vxprog did not end with status 2 on a bad setting"

# Without --strip the program is installed as it was built.
cmake --install "$build" --prefix "$tmp/plain" >"$tmp/plain.log" 2>&1 ||
    { cat "$tmp/plain.log" >&2; fail "cmake --install failed"; }
cmp -s "$bin" "$tmp/plain/bin/vxprog" || fail "cmake --install without --strip changed the program"

# The same through make, and back out again.
make -s -C "$src" install BUILD="$build" PREFIX="$tmp/make" >"$tmp/make.log" 2>&1 ||
    { cat "$tmp/make.log" >&2; fail "make install failed"; }
[ "$(installed_files "$tmp/make")" = "$expected" ] || fail "make install installed: $(installed_files "$tmp/make")"
[ -z "$(debug_sections "$tmp/make/bin/vxprog")" ] || fail "make install did not strip vxprog"
make -s -C "$src" uninstall BUILD="$build" >"$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log" >&2; fail "make uninstall failed"; }
# The install made the prefix and every directory in it, so nothing is left.
[ ! -e "$tmp/make" ] || fail "make uninstall left: $(cd "$tmp/make" && find . -mindepth 1 -printf '%P\n')"

# A staged install and the files of another install at the same paths
# without DESTDIR (a Debian package's, say): an uninstall without the
# DESTDIR, or with another one, is refused and names the recorded one; with
# it, the staged copies go and the other install's files stay.
real="$tmp/real/usr"
# A DESTDIR with characters that sed's s command would take as its own.
stage="$tmp/st&ge,1"
mkdir -p "$real/bin" "$real/share/doc"
echo "the other install's program" >"$real/bin/vxprog"
make -s -C "$src" install BUILD="$build" PREFIX="$real" DESTDIR="$stage" >"$tmp/staged.log" 2>&1 ||
    { cat "$tmp/staged.log" >&2; fail "make install DESTDIR=... failed"; }
[ "$(installed_files "$stage$real")" = "$expected" ] || fail "the staged install put: $(installed_files "$stage$real")"
for destdir in "" "$tmp/elsewhere"; do
    if make -s -C "$src" uninstall BUILD="$build" DESTDIR="$destdir" >"$tmp/refused.log" 2>&1; then
        fail "make uninstall DESTDIR='$destdir' after an install with DESTDIR=$stage succeeded"
    fi
    grep -qF "DESTDIR=$stage" "$tmp/refused.log" ||
        fail "the refusal of DESTDIR='$destdir' does not name the recorded DESTDIR: $(cat "$tmp/refused.log")"
    [ "$(cat "$real/bin/vxprog")" = "the other install's program" ] || fail "make uninstall DESTDIR='$destdir' touched $real/bin/vxprog"
    [ -f "$stage$real/bin/vxprog" ] || fail "a refused make uninstall DESTDIR='$destdir' removed the staged program"
done
make -s -C "$src" uninstall BUILD="$build" DESTDIR="$stage/" >"$tmp/uninstall.log" 2>&1 ||
    { cat "$tmp/uninstall.log" >&2; fail "make uninstall DESTDIR=$stage/ failed"; }
[ ! -e "$stage" ] || fail "make uninstall DESTDIR=... left: $(cd "$stage" && find . -mindepth 1 -printf '%P\n')"
[ "$(cat "$real/bin/vxprog")" = "the other install's program" ] || fail "make uninstall DESTDIR=... touched $real/bin/vxprog"
[ -d "$real/share/doc" ] || fail "make uninstall DESTDIR=... removed $real/share/doc, which it did not make"

# A prefix that the user cannot write to. As root, the refusal is seen by
# another user, who may not be able to enter the source tree (a clone in
# /root): that user gets its own copy of the Makefile, in a directory of
# /tmp that it can read, and the refusal comes before anything that would
# need the build tree.
shared=$(mktemp -d /tmp/vxprog-install-strip.XXXXXX)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp" "$shared"' EXIT
cp "$src/Makefile" "$shared/"
mkdir "$shared/readonly"
chmod 755 "$shared"
chmod 555 "$shared/readonly"
as_user=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "setpriv is not installed (package util-linux)" >&2; exit 77; }
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if "${as_user[@]}" make -s -C "$shared" install BUILD="$build" PREFIX="$shared/readonly/usr" >"$shared/refused.log" 2>&1; then
    fail "make install into an unwritable prefix succeeded"
fi
grep -q "sudo make install" "$shared/refused.log" || fail "the refusal does not mention sudo: $(cat "$shared/refused.log")"
grep -q "$shared/readonly" "$shared/refused.log" || fail "the refusal does not name the directory: $(cat "$shared/refused.log")"
echo "ok: installed stripped, through cmake and make; uninstalled, staged and not; unwritable prefix refused"
