#!/usr/bin/env bash
# The Makefile's package lists hold what debian/control asks for: `make deb`
# installs BUILD_PACKAGES and DEB_PACKAGES, then dpkg-buildpackage checks the
# build dependencies (under the nocheck profile, as `make deb` builds) and
# build-essential, which it always asks for. The check runs
# dpkg-checkbuilddeps on a dpkg database that holds those packages alone,
# at the versions apt would install; with TEST_PACKAGES as well (after
# `make check`), the whole list, for a package build that runs the tests.
# Usage: deb_packages.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

src=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-checkbuilddeps:dpkg-dev apt-cache:apt make:make; do
    command -v "${tool%%:*}" >/dev/null || { echo "${tool%%:*} is missing (package ${tool#*:})" >&2; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

list() { printf 'print:\n\t@echo $(%s)\n' "$1" | make -s --no-print-directory -C "$src" -f Makefile -f - print; }
build_packages=$(list BUILD_PACKAGES) deb_packages=$(list DEB_PACKAGES) test_packages=$(list TEST_PACKAGES)
[ -n "$build_packages" ] && [ -n "$deb_packages" ] || fail "the Makefile names no BUILD_PACKAGES or DEB_PACKAGES"

# admindir PACKAGE...: a dpkg database in which exactly these are installed.
admindir() {
    local dir=$tmp/$1 p stanza
    shift
    mkdir -p "$dir/updates" "$dir/info"
    : >"$dir/status"
    for p in "$@"; do
        stanza=$(apt-cache show --no-all-versions "$p" 2>/dev/null |
            grep -E '^(Package|Version|Architecture|Multi-Arch|Provides|Essential):') ||
            { echo "apt knows no package $p (run apt-get update)" >&2; exit 77; }
        printf '%s\nStatus: install ok installed\n\n' "$(printf '%s\n' "$stanza" | sed '1!{/^Package:/,$d}')" >>"$dir/status"
    done
    echo "$dir"
}

checked() { # NAME PROFILE PACKAGE...: dpkg-checkbuilddeps' complaint, if any
    local name=$1 profile=$2 dir
    shift 2
    dir=$(admindir "$name" "$@")
    (cd "$src" && dpkg-checkbuilddeps --admindir="$dir" ${profile:+-P "$profile"} debian/control 2>&1) && return 0
    return 1
}

out=$(checked deb nocheck $build_packages $deb_packages) ||
    fail "make deb installs BUILD_PACKAGES and DEB_PACKAGES, which leave dpkg-buildpackage short: $out"
out=$(checked all "" $build_packages $deb_packages $test_packages) ||
    fail "BUILD_PACKAGES, DEB_PACKAGES and TEST_PACKAGES leave a package build with its tests short: $out"
# The check can fail: without the packages, dpkg-checkbuilddeps complains.
out=$(checked none nocheck dpkg) && fail "dpkg-checkbuilddeps found nothing unmet with dpkg alone installed"
case $out in *build-essential*) ;; *) fail "with dpkg alone installed, build-essential is not said to be missing: $out" ;; esac
echo "ok: BUILD_PACKAGES and DEB_PACKAGES meet debian/control's build dependencies (nocheck) and build-essential; with TEST_PACKAGES, all of them"
