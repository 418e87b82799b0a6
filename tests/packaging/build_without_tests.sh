#!/usr/bin/env bash
# A build of the program alone, as a user or a distribution's package builds
# it: without tests GoogleTest is never looked for (CMake stops on a
# REQUIRED find of a package that is disabled), and no test or bench exists.
# The FTDI adapter is left out as such a build may leave it: configure says
# so, and the program names it as left out when it is chosen.
# Usage: build_without_tests.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

cmake -S "$src" -B "$tmp/build" "${generator[@]}" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVXPROG_FTDI=OFF \
    >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; fail "configure without tests failed"; }
cmake --build "$tmp/build" -j 4 --target vxprog >"$tmp/build.log" 2>&1 ||
    { tail -50 "$tmp/build.log" >&2; fail "building vxprog without tests failed"; }
[ -x "$tmp/build/vxprog" ] || fail "no vxprog in the build"
grep -q -- "-- Adapter ftdi: left out (VXPROG_FTDI=OFF)" "$tmp/configure.log" ||
    fail "configure did not say that the ftdi adapter is left out"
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
echo "ok: configured without GoogleTest and built vxprog alone"
