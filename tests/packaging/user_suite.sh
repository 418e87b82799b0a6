#!/usr/bin/env bash
# The part of the suite that needs no root, run as a user who is not root
# and may not enter the source or build tree (nobody, uid 65534): the unit
# tests and the end-to-end runs, from a copy in a directory of /tmp that
# user can read. What needs root there is skipped with its reason; the rest
# must pass, whoever runs it.
# Usage: user_suite.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1 build=$2 bin=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then
    echo "not root: the suite runs as this user already" >&2
    exit 77
fi
command -v setpriv >/dev/null || { echo "setpriv is not installed (package util-linux)" >&2; exit 77; }
[ -x "$build/vxprog_tests" ] || fail "no vxprog_tests in $build"
source "$(dirname "$0")/copy_tree.bash"

shared=$(mktemp -d /tmp/vxprog-user-suite.XXXXXX)
trap 'rm -rf "$shared"' EXIT
copy_tree "$src" "$build" "$shared/src"
cp "$bin" "$shared/vxprog"
cp "$build/vxprog_tests" "$shared/vxprog_tests"
mkdir "$shared/home" "$shared/tmp" "$shared/work"
chown -R 65534:65534 "$shared"
chmod 755 "$shared"

setpriv_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# The caller's PATH without the directories that user cannot enter (root's
# own tools under /root); nobody's login shell is nologin, and tmux starts
# its panes through SHELL: /bin/sh, the login shell useradd gives, which
# (as dash) does not exec the pane's last command as bash does.
user_path=""
IFS=: read -ra dirs <<<"$PATH"
for d in "${dirs[@]}"; do
    "${setpriv_nobody[@]}" test -x "$d" 2>/dev/null && user_path+=${user_path:+:}$d
done
as_nobody() {
    (cd "$shared/work" && "${setpriv_nobody[@]}" \
        env -i PATH="$user_path" HOME="$shared/home" TMPDIR="$shared/tmp" SHELL=/bin/sh LANG=C.UTF-8 "$@")
}
as_nobody test -r "$shared/src/CMakeLists.txt" ||
    fail "uid 65534 cannot read the copy in $shared"

# The unit tests that read the source tree (the README, the manual page, the
# fuzz corpus, the include rule) find it at the path compiled in, which this
# user may not read; every other one runs.
suites=$({ grep -l VXPROG_SOURCE_DIR "$shared"/src/tests/*.cpp || true; } | xargs -r grep -ho '^TEST[_FP]*([A-Za-z0-9_]*' |
    sed 's/.*(//' | sort -u)
filter=-$(printf '%s.*:' $suites)
as_nobody "$shared/vxprog_tests" --gtest_brief=1 --gtest_filter="${filter%:}" >"$shared/unit.log" 2>&1 ||
    { tail -60 "$shared/unit.log" >&2; fail "the unit tests failed as uid 65534"; }

# The end-to-end runs that take the program alone (install.sh installs the
# build tree).
failed=""
for script in "$shared"/src/tests/e2e/*.sh; do
    name=$(basename "$script" .sh)
    [ "$name" = install ] && continue
    status=0
    as_nobody bash "$script" "$shared/vxprog" >"$shared/$name.log" 2>&1 || status=$?
    case $status in
    0) ;;
    77) echo "skipped as uid 65534: $name: $(tail -1 "$shared/$name.log")" ;;
    *) echo "--- $name (status $status):" >&2; tail -30 "$shared/$name.log" >&2; failed+=" $name" ;;
    esac
done
[ -z "$failed" ] || fail "end-to-end runs failed as uid 65534:$failed"
echo "ok: the unit tests and end-to-end runs pass as uid 65534, from a copy it can read"
