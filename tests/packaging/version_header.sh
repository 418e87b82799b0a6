#!/usr/bin/env bash
# <vxprog/version.h>: the version of the project, and the commit from git in
# a work tree of its own, from .commit in an unpacked source archive, or
# "unknown"; a header whose text did not change is left as it was.
# Usage: version_header.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1 build=$2
script="$src/cmake/write_version.cmake"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v git >/dev/null || { echo "git is not installed" >&2; exit 77; }
git_q() { git -c user.name=t -c user.email=t@t -c init.defaultBranch=main -c core.hooksPath=/dev/null "$@" >/dev/null; }

version=$(sed -n 's/^project(vxprog VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

header="$build/generated/vxprog/version.h"
[ -f "$header" ] || fail "the build has no $header"
grep -qx "#define VXPROG_VERSION \"$version\"" "$header" || fail "$header lacks version $version: $(cat "$header")"

# commit_of DIR: the commit the script writes for the source tree DIR.
commit_of() {
    cmake -DSOURCE_DIR="$1" -DOUTPUT="$tmp/out.h" -DVERSION="$version" -P "$script" ||
        fail "write_version.cmake failed on $1"
    sed -n 's/^#define VXPROG_COMMIT "\(.*\)"$/\1/p' "$tmp/out.h"
}
expect() { # WHAT GOT WANT
    [ "$2" = "$3" ] || fail "$1: commit '$2', expected '$3'"
}

# In the checkout .commit holds git's placeholder; a source archive has it
# filled in.
placeholder='$Format:%h$'
if [ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ]; then
    [ "$(cat "$src/.commit")" = "$placeholder" ] || fail ".commit does not hold $placeholder"
fi

# A work tree of its own, clean and then with a tracked file changed.
repo="$tmp/repo"
mkdir "$repo"
cp "$src/.gitattributes" "$repo/"
echo "$placeholder" >"$repo/.commit"
echo one >"$repo/file"
git_q -C "$repo" init
git_q -C "$repo" add -A
git_q -C "$repo" commit -m first
hash=$(git -C "$repo" rev-parse --short HEAD)
expect "clean work tree" "$(commit_of "$repo")" "$hash"
echo two >"$repo/file"
expect "changed work tree" "$(commit_of "$repo")" "$hash-dirty"

# git archive fills .commit in; unpacked without git, the script reads it.
git_q -C "$repo" checkout -- file
mkdir "$tmp/archive"
git -C "$repo" archive HEAD | tar -x -C "$tmp/archive"
expect "git archive" "$(commit_of "$tmp/archive")" "$hash"

# Unpacked inside another checkout, the copy's own .commit counts.
mkdir "$repo/unpacked"
echo 1a2b3c4-dirty >"$repo/unpacked/.commit"
expect "copy inside a checkout" "$(commit_of "$repo/unpacked")" "1a2b3c4-dirty"

# No git and a .commit that git never filled in, or none at all.
mkdir "$tmp/plain"
echo "$placeholder" >"$tmp/plain/.commit"
expect "unfilled .commit" "$(commit_of "$tmp/plain")" unknown
echo 'x"; int bad; //' >"$tmp/plain/.commit"
expect "malformed .commit" "$(commit_of "$tmp/plain")" unknown
rm "$tmp/plain/.commit"
expect "no .commit" "$(commit_of "$tmp/plain")" unknown

# Written again with the same text, the header keeps its time stamp, so
# nothing that includes it is rebuilt.
touch -d '2001-01-01' "$tmp/out.h"
commit_of "$tmp/plain" >/dev/null
[ "$(stat -c %Y "$tmp/out.h")" = "$(date -d 2001-01-01 +%s)" ] || fail "an unchanged header was rewritten"
echo "ok: version $version; commits from git, git archive, .commit and none"
