# Sourced by the test scripts that run system tools. Debian installs some of
# them (depmod, modprobe, usbip) in /usr/sbin and /sbin, which an ordinary
# user's PATH lacks although the user may run them: those directories are
# searched after the caller's own.
#
#   need_tools TOOL:PACKAGE ...
#       status 0 when every TOOL is found; else prints "TOOL is missing
#       (package PACKAGE)" for the first one that is not, and status 1
for tools_dir in /usr/local/sbin /usr/sbin /sbin; do
    case ":$PATH:" in *":$tools_dir:"*) ;; *) PATH=$PATH:$tools_dir ;; esac
done
unset tools_dir
export PATH

need_tools() {
    local pair
    for pair in "$@"; do
        command -v "${pair%%:*}" >/dev/null && continue
        echo "${pair%%:*} is missing (package ${pair#*:})"
        return 1
    done
}
