#!/usr/bin/env bash
# Start-up refusals of the built program, held against recorded data: for
# each set of settings, the exit status and the exact standard error. Every
# case ends with status 2 before a port or the terminal is touched; a case
# that does not is an error of this table, and the script stops there.
# A difference is shown as a diff (- recorded, + now) and fails the test.
# GOLDEN_UPDATE=1 records the data anew from the program given.
# Usage: golden_refusals.sh path/to/vxprog
set -euo pipefail

bin=$(readlink -f "$1")
[[ -x $bin ]] || { echo "golden_refusals: no program at '$1' (pass the path of the built vxprog)" >&2; exit 2; }
data=$(cd "$(dirname "$0")/.." && pwd)/data/golden/start_refusals.txt
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vxprog-golden-refusals.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
out=$tmp/start_refusals.txt

# The files the cases name, by relative paths: the program runs in this
# directory, so the recorded texts hold no scratch path.
mkdir "$tmp/files" "$tmp/files/img.d"
cd "$tmp/files"
head -c 128 /dev/zero | tr '\0' '\377' > pager.img
: > empty.img
head -c 100 /dev/zero > short.img
head -c 129 /dev/zero > long.img
mkfifo fifo
echo text > file.txt
ln -s pager.img link.img
ln pager.img hard.img

# case TITLE VAR=VALUE...: runs the program with only these settings (and the
# C locale, so that system error texts are the same everywhere).
case_() {
    local title=$1 status
    shift
    {
        echo "## $title"
        printf '%q ' "$@" | sed 's/ $//'
        echo
    } >> "$out"
    set +e
    env -i PATH="$PATH" "$@" timeout 10 "$bin" < /dev/null > "$tmp/stdout" 2> "$tmp/stderr"
    status=$?
    set -e
    if [[ $status != 2 || -s $tmp/stdout ]]; then
        echo "golden_refusals: '$title' ended with status $status and $(wc -c < "$tmp/stdout") bytes of output," \
             "not with a refusal; standard error:" >&2
        cat "$tmp/stderr" >&2
        exit 1
    fi
    echo "status $status" >> "$out"
    cat "$tmp/stderr" >> "$out"
}

: > "$out"

# Bad values of every variable, with each adapter chosen: the settings of
# every adapter are checked whatever VXPROG_ADAPTER names.
for value in usb SIM "" "sim " ; do
    case_ "VXPROG_ADAPTER bad" "VXPROG_ADAPTER=$value"
done
for adapter in parport direct sim; do
    a=VXPROG_ADAPTER=$adapter
    for value in "" , /dev/parport0, ,/dev/parport0 /dev/parport0,,/dev/parport1 a,b,c,d; do
        case_ "VXPROG_PARPORT bad, $adapter" "$a" "VXPROG_PARPORT=$value"
    done
    for value in 0 00 10000000 4293967296 4294967296 18446744073709551616 -5 +5 " 5" 12a 0x10 ""; do
        case_ "VXPROG_UNLOCK_CODE bad, $adapter" "$a" "VXPROG_UNLOCK_CODE=$value"
    done
    case_ "VXPROG_TRACE empty, $adapter" "$a" "VXPROG_TRACE="
    case_ "VXPROG_PAGER empty, $adapter" "$a" "VXPROG_PAGER="
    for value in 0x378 0x378:adapter, :adapter 0x:adapter 0xZZ:adapter 0x10000:adapter 65534:adapter \
                 0x1F:printer 0x20:adapter 0x21:adapter 33:adapter -1:adapter 0x378:modem 0x378: \
                 0x378:adapter,0x37A:printer 0x378:adapter,0x376:printer 0x378:adapter,0x278:adapter,0x278:printer; do
        case_ "VXPROG_SIM_PORTS bad, $adapter" "$a" "VXPROG_SIM_PORTS=$value"
    done
    for value in fast Virtual ""; do
        case_ "VXPROG_SIM_CLOCK bad, $adapter" "$a" "VXPROG_SIM_CLOCK=$value"
    done
    for value in 0 1000001 3ms -1 " 3000" 3000.5 ""; do
        case_ "VXPROG_SIM_TWP_US bad, $adapter" "$a" "VXPROG_SIM_TWP_US=$value"
    done
    for value in do do=2 do= flip=0 flip=1.5 flip=x flip= flip=0.5: flip=0.5:x flip=0.5:4294967296 \
                 unplug=0 unplug=x glitch=1000000001 glitch= stuck=1 do=0, ,do=0 "do=0, flip=1"; do
        case_ "VXPROG_SIM_FAULTS bad, $adapter" "$a" "VXPROG_SIM_FAULTS=$value"
    done
    for value in fast Full ""; do
        case_ "VXPROG_VERIFY bad, $adapter" "$a" "VXPROG_VERIFY=$value"
    done
done

# Several bad values at once: the first in this order is the one reported.
bad=(VXPROG_ADAPTER=usb VXPROG_PARPORT= VXPROG_UNLOCK_CODE=0 VXPROG_TRACE= VXPROG_PAGER= VXPROG_SIM_PORTS=0x378
     VXPROG_SIM_CLOCK=fast VXPROG_SIM_TWP_US=0 VXPROG_SIM_FAULTS=do VXPROG_VERIFY=fast)
for ((k = 0; k < ${#bad[@]}; ++k)); do
    case_ "all bad from ${bad[k]%%=*} on" "${bad[@]:k}"
done
reversed=()
for ((k = ${#bad[@]} - 1; k >= 0; --k)); do reversed+=("${bad[k]}"); done
case_ "all bad, given in the reverse order" "${reversed[@]}"
for adapter in parport direct sim; do
    case_ "all but VXPROG_ADAPTER bad, $adapter" VXPROG_ADAPTER=$adapter "${bad[@]:1}"
    case_ "VERIFY and SIM_PORTS bad, $adapter" VXPROG_ADAPTER=$adapter VXPROG_VERIFY=fast VXPROG_SIM_PORTS=0x378
    case_ "a bad value besides a refused trace, $adapter" VXPROG_ADAPTER=$adapter VXPROG_TRACE=none/run.vcd \
        VXPROG_SIM_FAULTS=do
done

# The trace file, refused before any adapter is opened.
for adapter in parport direct sim; do
    a=VXPROG_ADAPTER=$adapter
    for value in none/run.vcd none.d/ file.txt/ file.txt/run.vcd link.img fifo /dev/null; do
        case_ "VXPROG_TRACE refused, $adapter" "$a" "VXPROG_TRACE=$value"
    done
    case_ "trace and pager the same name, $adapter" "$a" VXPROG_TRACE=pager.img VXPROG_PAGER=pager.img
    case_ "trace and pager the same new name, $adapter" "$a" VXPROG_TRACE=new.img VXPROG_PAGER=new.img
    case_ "trace and pager the same file by two paths, $adapter" "$a" VXPROG_TRACE=./pager.img VXPROG_PAGER=pager.img
    case_ "trace and pager the same file by a link, $adapter" "$a" VXPROG_TRACE=link.img VXPROG_PAGER=pager.img
    case_ "trace and pager the same file by a hard link, $adapter" "$a" VXPROG_TRACE=hard.img VXPROG_PAGER=pager.img
done

# The simulated pager's image file: it is opened with the simulated adapter only.
for value in img.d img.d/ . .. none/pager.img file.txt/pager.img empty.img short.img long.img fifo /dev/null; do
    case_ "VXPROG_PAGER refused" VXPROG_ADAPTER=sim "VXPROG_PAGER=$value"
done
case_ "VXPROG_PAGER refused, with a trace" VXPROG_ADAPTER=sim VXPROG_PAGER=short.img VXPROG_TRACE=run.vcd
case_ "VXPROG_PAGER refused, with a refused trace" VXPROG_ADAPTER=sim VXPROG_PAGER=short.img VXPROG_TRACE=none/run.vcd
case_ "VXPROG_PARPORT names a device twice" VXPROG_ADAPTER=parport VXPROG_PARPORT=/dev/parport0,/dev/parport0

[[ $(stat -c %s short.img) == 100 && $(stat -c %s long.img) == 129 ]] || {
    echo "golden_refusals: a refused image file was changed" >&2
    exit 1
}

if [[ ${GOLDEN_UPDATE:-} == 1 ]]; then
    mkdir -p "$(dirname "$data")"
    cp "$out" "$data"
    echo "golden_refusals: recorded $(grep -c '^## ' "$out") cases in $data"
    exit 0
fi
diff -u "$data" "$out" >&2 || {
    echo "FAIL (golden_refusals): the start-up refusals differ from the recorded ones (diff above: - recorded, + now)" >&2
    exit 1
}
echo "golden_refusals: $(grep -c '^## ' "$out") start-up refusals match the recorded ones"
