#!/usr/bin/env bash
# The tests write nothing into the source tree: `make deb` packs the tree as
# it is (tracked files and untracked ones that .gitignore does not name), so
# whatever a test leaves there would ship. Run first with `record`, which
# notes the files that git does not track (the developer's own work in
# progress), and after every other test with `compare`, which fails on any
# file that was not there before: untracked, or ignored outside the build
# trees (a byte-code cache, an image file).
# Usage: source_tree.sh record|compare SOURCE_DIR BUILD_DIR
set -euo pipefail

mode=$1 src=$2 build=$3
command -v git >/dev/null || { echo "git is not installed: the source tree's files cannot be listed" >&2; exit 77; }
# A checkout of another user (root testing a user's clone) is still read:
# git would otherwise refuse it as of dubious ownership.
git() { command git -c safe.directory="$(cd "$src" && pwd -P)" "$@"; }
[ "$(git -C "$src" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$src" && pwd -P)" ] ||
    { echo "$src is not a git checkout of its own (an unpacked source package): nothing to compare with" >&2; exit 77; }
inside=$(realpath -m --relative-to="$(cd "$src" && pwd -P)" "$build")
snapshot=$build/source-tree-before.txt
changed_snapshot=$build/source-tree-changed-before.txt

untracked() {
    (
        cd "$src"
        git ls-files --others --exclude-standard
        git ls-files --others --ignored --exclude-standard --directory
    ) | { grep -v -e '^build[^/]*/' -e "^$inside/" || true; } | sort -u
}
# Tracked files whose content differs from the commit: a test that rewrites
# one changes what make deb packs as well.
changed() { git -C "$src" status --porcelain --untracked-files=no | sort; }

case $mode in
record)
    untracked >"$snapshot"
    changed >"$changed_snapshot"
    echo "recorded $(wc -l <"$snapshot") files that git does not track in $src"
    ;;
compare)
    [ -f "$snapshot" ] || { echo "FAIL: $snapshot is missing: source_tree_record did not run" >&2; exit 1; }
    new=$(untracked | comm -13 "$snapshot" -)
    if [ -n "$new" ]; then
        echo "FAIL: the tests left files in the source tree $src (make deb packs those that .gitignore does not name):" >&2
        printf '%s\n' "$new" | sed 's/^/  /' >&2
        exit 1
    fi
    touched=$(changed | comm -13 "$changed_snapshot" -)
    if [ -n "$touched" ]; then
        echo "FAIL: the tests changed files of the source tree $src:" >&2
        printf '%s\n' "$touched" | sed 's/^/  /' >&2
        exit 1
    fi
    echo "ok: the source tree holds no file that it did not hold before the tests"
    ;;
*) echo "usage: source_tree.sh record|compare SOURCE_DIR BUILD_DIR" >&2; exit 2 ;;
esac
