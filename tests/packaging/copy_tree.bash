# copy_tree SOURCE_DIR BUILD_DIR DEST: the source tree as it is, committed or
# not, into DEST, as a clone of it would hold it: from git's list of files
# in a checkout of its own, else every file but build trees and .git (an
# unpacked source package, whose build tree may lie inside it).
copy_tree() {
    local src=$1 build=$2 dest=$3
    mkdir -p "$dest"
    if command -v git > /dev/null && [ "$(git -C "$src" rev-parse --show-toplevel 2> /dev/null)" = "$(cd "$src" && pwd -P)" ]; then
        git -C "$src" ls-files -z --cached --others --exclude-standard |
            (cd "$src" && tar --null -T - --ignore-failed-read -cf - 2> /dev/null) | tar -xf - -C "$dest"
    else
        local inside
        inside=$(realpath -m --relative-to="$src" "$build")
        (cd "$src" && tar --exclude=./.git --exclude="./$inside" --exclude='./build*' --exclude='./obj-*' \
            --exclude=./debian/.debhelper --exclude=./debian/tmp -cf - .) | tar -xf - -C "$dest"
    fi
    [ -f "$dest/Makefile" ] && [ -f "$dest/CMakeLists.txt" ] || { echo "FAIL: the copy of $src in $dest has no Makefile or CMakeLists.txt" >&2; exit 1; }
}
