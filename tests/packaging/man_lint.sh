#!/usr/bin/env bash
# The manual page is clean for both formatters that man(1) may use, in the
# POSIX locale too; it speaks of both faces of the program and of every
# variable it reads; its sections come in the order that readers of manual
# pages expect.
# Usage: man_lint.sh SOURCE_DIR BUILD_DIR VXPROG
set -euo pipefail

page="$1/man/vxprog.1"
fail() { echo "FAIL: $*" >&2; exit 1; }
for pair in mandoc:mandoc groff:groff-base; do
    command -v "${pair%%:*}" >/dev/null || { echo "${pair%%:*} is not installed (package ${pair#*:})" >&2; exit 77; }
done

out=$(mandoc -Tlint "$page" 2>&1) || fail "mandoc -Tlint exited $?: $out"
[ -z "$out" ] || fail "mandoc -Tlint: $out"
# Plain, and with the tables laid out as man(1) has them (the page's '\" t).
for pre in "" -t; do
    out=$(groff $pre -man -ww -z "$page" 2>&1) || fail "groff $pre -man -ww -z exited $?: $out"
    [ -z "$out" ] || fail "groff $pre -man -ww -z: $out"
done

# In the POSIX locale the page is set for an ASCII terminal: every glyph in
# it must have an ASCII form (groff drops one that has none with a warning,
# mandoc shows its name in angle brackets).
out=$(LC_ALL=C groff -t -man -Tascii -ww -z "$page" 2>&1) || fail "groff -Tascii exited $?: $out"
[ -z "$out" ] || fail "groff -Tascii: $out"
glyphs=$(LC_ALL=C mandoc -Tascii "$page" | sed 's/.\x08//g' | grep -noE '<[A-Za-z][A-Za-z0-9]*>' || true)
[ -z "$glyphs" ] || fail "glyphs without an ASCII form, as mandoc -Tascii shows them: $glyphs"

# Both faces of the program, and every variable that the program reads
# itself, by name.
description=$(sed -n '/^\.SH DESCRIPTION$/,/^\.SH /p' "$page")
grep -q 'command line' <<<"$description" || fail "DESCRIPTION does not speak of the command line"
grep -q 'full\\-screen' <<<"$description" || fail "DESCRIPTION does not speak of the full-screen program"
environment=$(sed -n '/^\.SH ENVIRONMENT$/,/^\.SH /p' "$page")
# From inside the tree: grep's --exclude-dir also applies to the tail of a
# directory named on its command line (build-deb/vxprog matches build*).
vars=$(cd "$1" && { grep -rhoE --include='*.cpp' --include='*.h' --exclude-dir=tests --exclude-dir='build*' \
    --exclude-dir='obj-*' 'getenv\("[A-Za-z_][A-Za-z0-9_]*"\)' . || true; } | sed -E 's/getenv\("(.*)"\)/\1/' | sort -u)
[ -n "$vars" ] || fail "no getenv(\"...\") found in the sources"
for v in $vars; do
    grep -Eq "^\.(B|BR) (.*[ \"])?$v([ ,\"]|$)" <<<"$environment" || fail "ENVIRONMENT has no entry for $v, which the program reads"
done

grep -Eq '^\.TH VXPROG 1 [0-9]{4}-[0-9]{2}-[0-9]{2} ' "$page" || fail "the .TH date is not YYYY-MM-DD: $(grep '^\.TH' "$page")"

# The standard sections in their order; the page's own sections stand
# between them.
order=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES NOTES EXAMPLES "SEE ALSO")
mapfile -t sections < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page")
i=0
for s in "${sections[@]}"; do
    [ $i -lt ${#order[@]} ] && [ "$s" = "${order[$i]}" ] && i=$((i + 1))
done
[ $i = ${#order[@]} ] || fail "section ${order[$i]} is missing or out of order; the page has: ${sections[*]}"

# What the installed system holds is named under FILES.
files=$(sed -n '/^\.SH FILES$/,/^\.SH /p' "$page")
mapfile -t rules < <(sed -n 's/^VXPROG_UDEV_RULES:INTERNAL=//p' "$2/CMakeCache.txt" | tr ';' '\n' | xargs -r -n1 basename)
[ ${#rules[@]} -gt 0 ] || fail "the build in $2 names no udev rules (VXPROG_UDEV_RULES in its CMakeCache.txt)"
for f in /sys/class/ppdev "${rules[@]}" blacklist-lp.conf; do
    grep -qF -- "$f" <<<"${files//\\-/-}" || fail "FILES does not name $f"
done
seealso=$(sed -n '/^\.SH "SEE ALSO"$/,$p' "$page")
for ref in lp:4 usermod:8 udevadm:8 udev:7; do
    grep -Eq "^\.BR ${ref%:*} \(${ref#*:}\)" <<<"$seealso" || fail "SEE ALSO does not name ${ref%:*}(${ref#*:})"
done
echo "ok: $page lints clean under mandoc and groff, sections in order"
