#!/usr/bin/env bash
# `cmake --install --strip` puts exactly the program, its manual page, the
# udev rules, the README and the modprobe example in place, the program
# without debug sections or symbols; `make install` and `make uninstall` do
# the same and take it all away again; a prefix that cannot be written is
# refused with a word on sudo before anything is built.
# Usage: install_strip.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1 build=$2 bin=$3
tmp=$(mktemp -d)
trap 'chmod -R u+w "$tmp"; rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v readelf >/dev/null || { echo "readelf is not installed" >&2; exit 77; }

# The adapters' udev rules, as their vxprog_adapter() calls name them.
mapfile -t rules < <(sed -n 's/^VXPROG_UDEV_RULES:INTERNAL=//p' "$build/CMakeCache.txt" | tr ';' '\n')
[ ${#rules[@]} -gt 0 ] || fail "the build in $build names no udev rules (VXPROG_UDEV_RULES in its CMakeCache.txt)"
expected=$({
    echo bin/vxprog
    for r in "${rules[@]}"; do echo "lib/udev/rules.d/$(basename "$r")"; done
    printf '%s\n' share/doc/vxprog/README.md share/doc/vxprog/examples/blacklist-lp.conf share/man/man1/vxprog.1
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
left=$(cd "$tmp/make" && find . -mindepth 1 \( -type f -o -name vxprog -o -name examples \) -printf '%P\n')
[ -z "$left" ] || fail "make uninstall left: $left"

# A prefix that the user cannot write to.
mkdir -p "$tmp/readonly"
chmod 755 "$tmp"
chmod 555 "$tmp/readonly"
as_user=()
if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "setpriv is not installed" >&2; exit 77; }
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
if "${as_user[@]}" make -s -C "$src" install BUILD="$build" PREFIX="$tmp/readonly/usr" >"$tmp/refused.log" 2>&1; then
    fail "make install into an unwritable prefix succeeded"
fi
grep -q "sudo make install" "$tmp/refused.log" || fail "the refusal does not mention sudo: $(cat "$tmp/refused.log")"
grep -q "$tmp/readonly" "$tmp/refused.log" || fail "the refusal does not name the directory: $(cat "$tmp/refused.log")"
echo "ok: installed stripped, through cmake and make; uninstalled; unwritable prefix refused"
