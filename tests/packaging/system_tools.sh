#!/usr/bin/env bash
# The suite's system tools are found under an ordinary user's PATH, which on
# Debian lacks /usr/sbin and /sbin (where depmod and usbip are), and a tool
# that is not installed is named with its package.
# Usage: system_tools.sh SOURCE_DIR BUILD_DIR VXPROG
set -uo pipefail

src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x /usr/sbin/depmod ] || [ -x /sbin/depmod ] || { echo "depmod is not installed (package kmod)" >&2; exit 77; }

user_path=/usr/local/bin:/usr/bin:/bin
in_user_shell() { env -i PATH=$user_path HOME=/nonexistent bash -c ". '$src/tests/tools.bash'; $1"; }
env -i PATH=$user_path bash -c 'command -v depmod' >/dev/null &&
    fail "depmod is on $user_path: this check cannot show that the suite finds it elsewhere"

out=$(in_user_shell 'need_tools depmod:kmod && command -v depmod') ||
    fail "with PATH=$user_path the suite does not find depmod: $out"
case $out in /usr/sbin/depmod | /sbin/depmod) ;; *) fail "depmod found at '$out'" ;; esac
in_user_shell 'need_tools sh:dash depmod:kmod' >/dev/null || fail "need_tools fails with every tool there"

out=$(in_user_shell 'need_tools sh:dash vxprog-no-such-tool:vxprog-no-such-package depmod:kmod')
s=$?
[ $s = 1 ] || fail "a missing tool: status $s, not 1"
[ "$out" = "vxprog-no-such-tool is missing (package vxprog-no-such-package)" ] ||
    fail "a missing tool is reported as '$out'"

# The caller's own directories come first: a tool of theirs is the one used.
out=$(env -i PATH=$user_path bash -c ". '$src/tests/tools.bash'; echo \$PATH")
case $out in "$user_path":*) ;; *) fail "the caller's PATH is not searched first: $out" ;; esac
echo "ok: depmod found at $(in_user_shell 'command -v depmod') with PATH=$user_path; a missing tool is named with its package"
