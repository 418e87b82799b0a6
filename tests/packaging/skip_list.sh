#!/usr/bin/env bash
# The list at the end of `make check` (tests/skips.py): each test that did
# not run, on one line with the reason it gave, read from what CTest wrote
# of a small project's run: a script's status 77 and GoogleTest's skip.
# Usage: skip_list.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
for pair in cmake:cmake ctest:cmake python3:python3; do
    command -v "${pair%%:*}" >/dev/null || { echo "${pair%%:*} is not installed (package ${pair#*:})" >&2; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat >"$tmp/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.21)
project(skips NONE)
enable_testing()
add_test(NAME script_skip COMMAND sh -c "echo checking; echo 'qemu-system-x86_64 is missing (package qemu-system-x86)' >&2; exit 77")
add_test(NAME script_silent COMMAND sh -c "exit 77")
set_tests_properties(script_skip script_silent PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Unit.Skipped COMMAND sh -c "printf '%s\\n' '[ RUN      ] Unit.Skipped' 'x.cpp:5: Skipped' 'needs root to run a child' 'as another user' '[  SKIPPED ] Unit.Skipped (0 ms)'")
set_tests_properties(Unit.Skipped PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME passes COMMAND sh -c "echo 'this line is no reason'")
add_test(NAME fails COMMAND sh -c "exit 1")
CMAKE
cmake -S "$tmp" -B "$tmp/b" >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; fail "the small project did not configure"; }
(cd "$tmp/b" && ctest --output-junit "$tmp/b/ctest-junit.xml" >"$tmp/ctest.log" 2>&1) && fail "ctest passed with a failing test"
python3 "$src/tests/skips.py" "$tmp/b/ctest-junit.xml" >"$tmp/list" || fail "skips.py failed: $(cat "$tmp/list")"
expected="skipped in b: 3
  script_skip: qemu-system-x86_64 is missing (package qemu-system-x86)
  script_silent: status 77, without a reason
  Unit.Skipped: needs root to run a child as another user"
[ "$(cat "$tmp/list")" = "$expected" ] || { diff <(echo "$expected") "$tmp/list" >&2; fail "the list differs (< expected, > made)"; }
python3 "$src/tests/skips.py" "$tmp/none.xml" >"$tmp/list" && fail "skips.py succeeded without a JUnit file"
grep -q "no list of the tests" "$tmp/list" || fail "a missing JUnit file is not said: $(cat "$tmp/list")"
echo "ok: the skipped tests are listed one a line with their reasons; passed and failed ones are not"
