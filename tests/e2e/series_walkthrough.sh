#!/usr/bin/env bash
# The walk-through of doc/series.md as a new user runs it: its script and its
# commands, taken from the page, on the simulator's jig. The page's words
# must hold: a series of three, pager 2 failed, its resume, the log.
# Usage: series_walkthrough.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
bin=$(cd "$(dirname "$1")" && pwd)
page=$(cd "$(dirname "$0")/../.." && pwd)/doc/series.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block after a marker line of the page.
block() {
    awk -v marker="$1" '
        $0 == marker { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$page"
}
block "<!-- the walk-through's script: -->" > "$work/jig.sh"
block "<!-- the walk-through's commands: -->" > "$work/commands.sh"
[ -s "$work/jig.sh" ] && [ -s "$work/commands.sh" ] || { echo "the walk-through is not on the page" >&2; exit 1; }

cd "$work"
env -i PATH="$bin:/usr/bin:/bin" HOME="$work" LC_ALL=C sh commands.sh > out.txt 2>&1
cat out.txt

fail() { echo "FAIL: $*" >&2; exit 1; }
grep -qF "pager 1 of 3 written" out.txt || fail "pager 1 was not written"
grep -qF "pager 2 of 3 not written (no-chip); the series stops here" out.txt || fail "pager 2 did not fail"
grep -qF "go on with the same options and --resume shop.log" out.txt || fail "no way to go on was said"
grep -qF "1 of 3 pagers of the series are written; going on with pager 2" out.txt || fail "the resume did not go on"
grep -qF "3 of the series' 3 pagers written" out.txt || fail "the series did not end whole"
python3 - shop.log <<'PY'
import csv, sys
with open(sys.argv[1], newline="") as f:
    rows = list(csv.DictReader(f))
outcomes = [(r["position"], r["outcome"]) for r in rows if r["outcome"] != "writing"]
assert outcomes == [("1", "written"), ("2", "no-chip"), ("", "summary"), ("2", "written"), ("3", "written"),
                    ("", "summary")], outcomes
PY
