#!/usr/bin/env bash
# A build of the program alone, as a user or a distribution's package builds
# it: without tests GoogleTest is never looked for (CMake stops on a
# REQUIRED find of a package that is disabled), and no test or bench exists;
# the configure summary says what is left out, and --help offers nothing the
# build lacks. The FTDI adapter is left out as such a build may leave it:
# configure says so, and the program names it as left out when it is chosen.
# Usage: build_without_tests.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$src" -B "$tmp/build" "${generator[@]}" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVXPROG_FTDI=OFF -DVXPROG_JSON=OFF \
    >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "configure without tests failed"; }
# summary_line PART LOG: the configure summary's line for PART.
summary_line() { grep -F -- "-- vxprog: $1: " "$2" || fail "configure says nothing of $1: $(grep -F -- '-- vxprog:' "$2")"; }
for part in "JSON output (--json):left out, VXPROG_JSON=OFF (nlohmann-json3-dev)" "tests:left out, BUILD_TESTING=OFF"; do
    line=$(summary_line "${part%%:*}" "$tmp/configure.log")
    grep -qF -- "${part#*:}" <<<"$line" || fail "the summary line '$line' does not say '${part#*:}'"
done
cmake --build "$tmp/build" -j 4 --target vxprog >"$tmp/build.log" 2>&1 ||
    { tail -50 "$tmp/build.log" >&2; fail "building vxprog without tests failed"; }
[ -x "$tmp/build/vxprog" ] || fail "no vxprog in the build"
line=$(summary_line "ftdi adapter" "$tmp/configure.log")
grep -qF -- "left out, VXPROG_FTDI=OFF (libftdi1-dev)" <<<"$line" || fail "configure did not say that the ftdi adapter is left out: $line"
said=$(env -i PATH="$PATH" VXPROG_ADAPTER=ftdi "$tmp/build/vxprog" </dev/null 2>&1 >/dev/null) && status=0 || status=$?
[ "$status" = 2 ] || fail "VXPROG_ADAPTER=ftdi ended with $status, not 2"
[ "$said" = "vxprog: VXPROG_ADAPTER=ftdi: this build has no ftdi adapter (built without libftdi1)" ] ||
    fail "VXPROG_ADAPTER=ftdi said: $said"
[ -f "$tmp/build/generated/vxprog/version.h" ] || fail "the version header was not generated"

# Not a target of the build: the tests, the benches, the test list.
targets=$(cmake --build "$tmp/build" --target help)
for t in vxprog_tests bench_transactions; do
    ! grep -qw "$t" <<<"$targets" || fail "the build without tests has the target $t"
done
[ ! -f "$tmp/build/CTestTestfile.cmake" ] || ! grep -q add_test "$tmp/build/CTestTestfile.cmake" ||
    fail "the build without tests registers tests"
# What the build lacks is not offered: --help names no --json, and the
# option is refused with the reason.
help=$("$tmp/build/vxprog" --help) || fail "vxprog --help of the build without JSON failed"
grep -q -- '--json' <<<"$help" && fail "vxprog --help of a build without JSON lists --json: $(grep -- --json <<<"$help")"
grep -q -- '--quiet' <<<"$help" || fail "vxprog --help of the build without JSON lost the rest of its options"
set +e
err=$("$tmp/build/vxprog" show --json /dev/null 2>&1 >/dev/null)
status=$?
set -e
[ "$status" = 2 ] && grep -q 'built without nlohmann-json' <<<"$err" ||
    fail "show --json in a build without JSON: status $status, '$err'"

# A plain configure, tests on by default, where GoogleTest cannot be found:
# the program is still configured, and the summary says the tests are left
# out and which packages bring them.
cmake -S "$src" -B "$tmp/plain" "${generator[@]}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$tmp/plain.log" 2>&1 ||
    { cat "$tmp/plain.log" >&2; fail "a plain configure without GoogleTest failed"; }
line=$(summary_line tests "$tmp/plain.log")
grep -q 'left out' <<<"$line" && grep -q 'libgtest-dev libgmock-dev' <<<"$line" && grep -q -- '-DBUILD_TESTING=OFF' <<<"$line" ||
    fail "the summary of a configure without GoogleTest says: $line"
grep -q '^BUILD_TESTING:BOOL=ON$' "$tmp/plain/CMakeCache.txt" || fail "the plain configure did not keep BUILD_TESTING on for a later run"
targets=$(cmake --build "$tmp/plain" --target help)
grep -qw vxprog <<<"$targets" || fail "the plain configure without GoogleTest has no vxprog target"
! grep -qw vxprog_tests <<<"$targets" || fail "the plain configure without GoogleTest has the target vxprog_tests"
echo "ok: configured without GoogleTest and JSON, built vxprog alone, summary and --help say what is left out"
