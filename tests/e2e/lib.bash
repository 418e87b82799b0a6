# Helpers for the end-to-end runs of vxprog in tmux. Each script sources this
# with its own name; it gets its own tmux server and scratch directory, both
# removed on the way out.
#
#   source lib.bash NAME VXPROG
#   start_program [--hup=ignore] COLUMNS ROWS [VAR=value ...]
#   wait_for_text TEXT ... screen_text, cursor, program_pid, wait_for_end

set -u

e2e_name=$1
vxprog=$2
if [[ ! -x $vxprog ]]; then
    echo "$e2e_name: no program at '$vxprog' (pass the path of the built vxprog)" >&2
    exit 2
fi
command -v tmux > /dev/null || { echo "$e2e_name: tmux is not installed" >&2; exit 2; }

socket="vxprog-e2e-$e2e_name-$$"
work=$(mktemp -d "${TMPDIR:-/tmp}/vxprog-e2e-$e2e_name.XXXXXX")
timeout_s=${VXPROG_E2E_TIMEOUT:-10}

tm() { LANG=C.UTF-8 tmux -L "$socket" -f /dev/null "$@"; }

# tmux leaves its socket behind when its server is killed.
socket_path="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"

cleanup() {
    tm kill-server 2> /dev/null
    rm -f "$socket_path"
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL ($e2e_name): $*" >&2
    if tm has-session -t vx 2> /dev/null; then
        echo "--- screen:" >&2
        tm capture-pane -p -t vx >&2
        echo "--- cursor: $(cursor)" >&2
    fi
    [[ -s $work/stderr ]] && { echo "--- program's standard error:" >&2; cat "$work/stderr" >&2; }
    exit 1
}

# tmux is the terminal here, and its send-keys no keyboard: F1 is F1, so F1
# writes at once (VXPROG_CONFIRM_F1=no) unless the run names the setting.
# The program runs in a shell that records its exit status and whether the
# terminal's modes came back as they were, then gives a prompt "vx$ ", as an
# operator's shell would.
#   --hup=trap    (default) the shell survives a hang-up; the program gets it
#   --hup=ignore  the program starts with SIGHUP ignored (nohup): a closed
#                 terminal reaches it only as the end of its input
start_program() {
    local hup='trap true HUP'
    case $1 in
    --hup=trap) shift ;;
    --hup=ignore) hup="trap '' HUP"; shift ;;
    esac
    local columns=$1 rows=$2
    shift 2
    local env_args="" a
    for a in "$@"; do env_args+=" $(printf '%q' "$a")"; done
    # The locale is the one the run names: a caller's LC_ALL (debhelper sets
    # C.UTF-8 for its test runs) would override LANG.
    cat > "$work/run.sh" << EOF
$hup
before=\$(stty -g)
env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 VXPROG_CONFIRM_F1=no$env_args $(printf '%q' "$vxprog") 2> $(printf '%q' "$work/stderr")
status=\$?
after=\$(stty -g 2> /dev/null)
{ echo "status=\$status"; [ "\$before" = "\$after" ] && echo "modes=same"; } > $(printf '%q' "$work/result.tmp")
mv $(printf '%q' "$work/result.tmp") $(printf '%q' "$work/result")
PS1='vx\$ ' exec sh -i
EOF
    rm -f "$work/result"
    # tmux runs the command through the user's login shell, and dash (a
    # useradd user's /bin/sh) forks for its last command where bash execs:
    # the exec keeps run.sh the pane's process, the program its child.
    tm new-session -d -s vx -x "$columns" -y "$rows" "exec sh $(printf '%q' "$work/run.sh")"
}

screen_text() {
    tm capture-pane -p -t vx 2> /dev/null && return 0
    fail "the terminal is gone (no tmux session)"
}
cursor() { tm display -p -t vx '#{cursor_x},#{cursor_y}'; }

# Polls the screen until the text is on it.
wait_for_text() {
    local text=$1 deadline=$((SECONDS + timeout_s))
    while ((SECONDS < deadline)); do
        screen_text | grep -qF -- "$text" && return 0
        sleep 0.02
    done
    fail "'$text' did not appear within ${timeout_s}s"
}

wait_for_gone() {
    local text=$1 deadline=$((SECONDS + timeout_s))
    while ((SECONDS < deadline)); do
        screen_text | grep -qF -- "$text" || return 0
        sleep 0.02
    done
    fail "'$text' stayed on the screen for ${timeout_s}s"
}

wait_for_cursor() {
    local want=$1 deadline=$((SECONDS + timeout_s))
    while ((SECONDS < deadline)); do
        [[ $(cursor) == "$want" ]] && return 0
        sleep 0.02
    done
    fail "the cursor stands at $(cursor), not at $want (0-based column,row)"
}

# The process id of the program in the pane.
program_pid() {
    local shell_pid pid deadline=$((SECONDS + timeout_s))
    shell_pid=$(tm display -p -t vx '#{pane_pid}')
    while ((SECONDS < deadline)); do
        pid=$(pgrep -P "$shell_pid" -x vxprog) && { echo "$pid"; return 0; }
        sleep 0.02
    done
    fail "no vxprog process under the pane's shell $shell_pid"
}

# Waits for the program to end; sets result_status and result_modes.
wait_for_end() {
    local deadline=$((SECONDS + timeout_s))
    while [[ ! -f $work/result ]]; do
        ((SECONDS < deadline)) || fail "the program did not end within ${timeout_s}s"
        sleep 0.01
    done
    result_status=$(sed -n 's/^status=//p' "$work/result")
    result_modes=$(grep -q '^modes=same$' "$work/result" && echo same || echo changed)
}

# Compares the screen with expected rows (trailing blanks do not count). The
# terminal may show a screen half drawn for a moment (tmux takes the program's
# output in pieces), so the comparison is tried until the timeout.
expect_screen() {
    local expected=$1 actual deadline=$((SECONDS + timeout_s))
    expected=$(printf '%s\n' "$expected" | sed 's/ *$//')
    while :; do
        actual=$(screen_text | sed 's/ *$//')
        [[ $actual == "$expected" ]] && return 0
        ((SECONDS < deadline)) || break
        sleep 0.05
    done
    if [[ $actual != "$expected" ]]; then
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") >&2
        fail "the screen differs from the expected one (diff above: < expected, > shown)"
    fi
}

repeat() { local s="" k; for ((k = 0; k < $2; ++k)); do s+=$1; done; printf '%s' "$s"; }

# The start screen, 25 rows.
start_screen() {
    local box_pad
    box_pad=$(repeat ' ' 29)
    cat << EOF
                   VX-4835M Address codeword EEPROM Programmer

                           Address Identify
       (a) Address A      : 0            (b) Address B    : 0
       (c) Address C      : 0            (d) Address D    : 0

                            Description of SPF
       (e) Baud Rate      : 1200         (f) Antenna Set    : 0
       (g) Signal Polarity: Positive     (h) Pager Language : English
       (i) Frequency      : 931.16250 MHz

                        (j)Input Greeting Message
$box_pad┌$(repeat ─ 16)┐
$box_pad│  ALPHANUMERIC  │
$box_pad│  4-LINE PAGER  │
$box_pad│    [POCSAG]    │
$box_pad│                │
$box_pad└$(repeat ─ 16)┘
$(repeat ═ 35)STATUS$(repeat ═ 38)

$(repeat ═ 79)
 SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit
 TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec      CTL+X


EOF
}

# n blank rows.
blank_rows() { local k; for ((k = 0; k < $1; ++k)); do echo; done; }
