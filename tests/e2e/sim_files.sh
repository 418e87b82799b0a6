#!/usr/bin/env bash
# The simulated pager's image file and the line trace through the built
# program: files that cannot be used are refused at start with status 2 and
# one line naming the file and the error, before the terminal is touched.
# Usage: sim_files.sh path/to/vxprog
set -euo pipefail

bin=$(readlink -f "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run_env=(env -u VXPROG_PARPORT -u VXPROG_UNLOCK_CODE -u VXPROG_SIM_PORTS -u VXPROG_SIM_TWP_US
         -u VXPROG_SIM_FAULTS -u VXPROG_VERIFY VXPROG_ADAPTER=sim VXPROG_SIM_CLOCK=virtual)

# refused WHAT EXPECTED-TEXT VAR=VALUE...: status 2, the text on standard error.
refused() {
    local what=$1 want=$2
    shift 2
    set +e
    "${run_env[@]}" "$@" "$bin" </dev/null >"$tmp/out" 2>"$tmp/err"
    local status=$?
    set -e
    [ "$status" = 2 ] || fail "$what: status $status, expected 2"
    grep -qF -- "$want" "$tmp/err" || fail "$what: standard error lacks '$want': $(cat "$tmp/err")"
    [ "$(wc -l <"$tmp/err")" = 1 ] || fail "$what: more than one line on standard error"
    [ ! -s "$tmp/out" ] || fail "$what: the terminal was written to"
}

refused "trace in a missing directory" \
    "cannot create the trace file '$tmp/none/run.vcd' (VXPROG_TRACE): No such file or directory" \
    VXPROG_TRACE="$tmp/none/run.vcd" VXPROG_PAGER=none
refused "trace in a directory that does not exist" \
    "the trace directory '$tmp/none.d/' (VXPROG_TRACE) does not exist" VXPROG_TRACE="$tmp/none.d/"
head -c 100 /dev/zero >"$tmp/short.img"
refused "image of another size" "'$tmp/short.img' as the pager image file (VXPROG_PAGER): it is 100 bytes" \
    VXPROG_PAGER="$tmp/short.img"
[ "$(stat -c %s "$tmp/short.img")" = 100 ] || fail "the refused image was changed"
mkdir "$tmp/dir.img"
refused "image at a directory" "it is a directory" VXPROG_PAGER="$tmp/dir.img"

head -c 128 /dev/zero >"$tmp/real.img"
ln -s real.img "$tmp/link.img"
refused "image through a symbolic link" "'$tmp/link.img' as the pager image file (VXPROG_PAGER): it is a symbolic link; give the file itself" \
    VXPROG_PAGER="$tmp/link.img"
[ -L "$tmp/link.img" ] || fail "the refused link was replaced"
cp "$tmp/real.img" "$tmp/ro.img"
chmod 0444 "$tmp/ro.img"
refused "read-only image" "it is read-only (mode 0444)" VXPROG_PAGER="$tmp/ro.img"

# A start that fails after the trace was opened keeps the last run's trace.
printf '$version an earlier run $end\n' >"$tmp/kept.vcd"
cp "$tmp/kept.vcd" "$tmp/kept.before"
refused "trace kept when the image is refused" "it is 100 bytes" VXPROG_TRACE="$tmp/kept.vcd" VXPROG_PAGER="$tmp/short.img"
cmp -s "$tmp/kept.vcd" "$tmp/kept.before" || fail "a refused image emptied the existing trace"
refused "trace kept without a terminal" "must be a terminal" VXPROG_TRACE="$tmp/kept.vcd" VXPROG_PAGER=none
cmp -s "$tmp/kept.vcd" "$tmp/kept.before" || fail "a start without a terminal emptied the existing trace"
mkdir "$tmp/traces"
refused "trace directory left alone without a terminal" "must be a terminal" VXPROG_TRACE="$tmp/traces" VXPROG_PAGER=none
[ -z "$(ls -A "$tmp/traces")" ] || fail "a start without a terminal made a file in the trace directory"

echo "sim_files: all checks passed"
