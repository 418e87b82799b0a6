#!/usr/bin/env bash
# Installing puts vxprog in bin and the manual page in man1, and the manual
# page renders without a warning and covers every setting the program reads.
# Usage: install.sh path/to/vxprog
set -euo pipefail

bin=$(readlink -f "$1")
build=$(dirname "$bin")
repo=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# What `make install DESTDIR=... PREFIX=/usr` runs once the build is done.
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

installed="$tmp/root/usr/bin/vxprog"
page="$tmp/root/usr/share/man/man1/vxprog.1"
[ -x "$installed" ] || fail "no executable at $installed"
[ -f "$page" ] || fail "no manual page at $page"
cmp -s "$page" "$repo/man/vxprog.1" || fail "$page differs from man/vxprog.1"

# The installed binary runs: a bad setting ends it with status 2 and says why.
set +e
VXPROG_ADAPTER=nonsense "$installed" 2>"$tmp/err" </dev/null >/dev/null
status=$?
set -e
[ "$status" = 2 ] || fail "installed vxprog with a bad setting ended with $status, not 2"
grep -q "VXPROG_ADAPTER=nonsense is not valid" "$tmp/err" || fail "no message for the bad setting: $(cat "$tmp/err")"

# man -l renders the page; --warnings passes groff's warnings through.
MANWIDTH=80 MANPAGER=cat PAGER=cat man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/warnings" ||
    fail "man -l failed: $(cat "$tmp/warnings")"
[ ! -s "$tmp/warnings" ] || fail "man -l warned: $(cat "$tmp/warnings")"
for section in NAME SYNOPSIS DESCRIPTION KEYS ENVIRONMENT "THE ID WRITER" "PARALLEL PORTS" PERMISSIONS TRACE \
    "EXIT STATUS"; do
    grep -q "^$section\$" "$tmp/page.txt" || fail "the page has no section $section"
done
for key in F1 F4 F5 F6 Esc Alt+P Space Tab; do
    grep -q "$key" "$tmp/page.txt" || fail "the page does not mention the key $key"
done
# Every variable that the program and its adapters read is in the page.
vars=$(grep -rhoE '\.name = "VXPROG_[A-Z0-9_]*"' "$repo/app" "$repo/adapters" "$repo/platform" | grep -oE 'VXPROG_[A-Z0-9_]*' | sort -u)
[ -n "$vars" ] || fail "no settings found in app/ and adapters/"
# doc/settings.md's table is made from the rows by `make docs`: a search that finds
# fewer variables than it lists has lost some of them.
rows=$(sed -n '/^<!-- Made from the program.s rows/,/^<!-- (end of the made table)/p' "$repo/doc/settings.md" |
    grep -oE '^\| `VXPROG_[A-Z0-9_]*`' | grep -oE 'VXPROG_[A-Z0-9_]*' | sort -u)
[ -n "$rows" ] || fail "no made settings table in doc/settings.md"
for v in $rows; do
    grep -qx "$v" <<<"$vars" || fail "the search of app/, adapters/ and platform/ missed $v of doc/settings.md's table"
done
[ "$(wc -l <<<"$vars")" -ge "$(wc -l <<<"$rows")" ] ||
    fail "found $(wc -l <<<"$vars") settings, fewer than the $(wc -l <<<"$rows") of the rows"
for v in $vars; do
    grep -q "$v" "$tmp/page.txt" || fail "the page does not describe $v"
done
echo "ok: installed $installed and $page; the page renders without warnings"
