#!/usr/bin/env bash
# Root's clone in a directory that only root may enter, as /root is: the
# build as the README shows it (CMake's default generator) and the install
# checks, among them a `make install` run by another user, all from there.
# Usage: private_clone.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1 build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then
    echo "not root: the clone must lie in a directory of root's that no other user may enter" >&2
    exit 77
fi
source "$(dirname "$0")/copy_tree.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
chmod 700 "$tmp"
clone="$tmp/vxprog"
copy_tree "$src" "$build" "$clone"

cd "$clone"
cmake -S . -B build -DBUILD_TESTING=OFF >"$tmp/configure.log" 2>&1 ||
    { cat "$tmp/configure.log" >&2; fail "cmake -S . -B build -DBUILD_TESTING=OFF failed in the clone"; }
cmake --build build -j 4 --target vxprog >"$tmp/build.log" 2>&1 ||
    { tail -50 "$tmp/build.log" >&2; fail "cmake --build build failed in the clone"; }
bash tests/packaging/install_strip.sh "$clone" "$clone/build" "$clone/build/vxprog" ||
    fail "the install checks failed in a clone at $clone (mode $(stat -c %a "$tmp"), owner $(stat -c %U "$tmp"))"
echo "ok: a clone that only root may enter builds, installs and uninstalls; the other user's refusal holds"
