#!/usr/bin/env bash
# The shipped program has the adapters of the table and none of the tests':
# naming the tests' loopback plug is a bad setting, and the message lists
# what the binary has.
# Usage: shipped_adapters.sh path/to/vxprog
set -euo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
set +e
env -i PATH="$PATH" VXPROG_ADAPTER=loopback "$1" </dev/null >/dev/null 2>"$err"
status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: VXPROG_ADAPTER=loopback ended with $status, not 2" >&2; exit 1; }
# The adapters of this build, as --version names them.
have=$("$1" --version | sed -n 's/^adapters: //p')
case $have in "parport, direct, sim"*) ;; *) echo "FAIL: --version lists '$have'" >&2; exit 1 ;; esac
listed=$(echo "$have" | sed 's/, \([^,]*\)$/ or \1/')
grep -qx "vxprog: VXPROG_ADAPTER=loopback is not valid: $listed" "$err" ||
    { echo "FAIL: unexpected message: $(cat "$err"), expected the adapters $listed" >&2; exit 1; }
echo "ok: the shipped adapters are $listed"
