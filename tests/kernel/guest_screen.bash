# Runs in the lab's guest (bash, chrooted into the host's files): the full
# screen on the GPIO chip in tmux, and every way out with the lines the
# program lets go of. Arguments: VXPROG IMAGE [clip]. With clip, the chip
# is loaded on a clip already (t_gpio_clip.sh): F4 and F1 at the chip's
# pace and Esc, with the clip's own minimums.
# The e2e helpers' fail (with the screen and standard error) over guest.sh's.
. "$GUEST_SH"
source "$E2E_LIB" kernel_screen "$1"
image=$2
# Under TCG beside other guests on a loaded machine, F4 alone has taken
# over 30 s: the screen waits are generous, the checks the same.
timeout_s=120
if [[ ${3:-} == clip ]]; then
    clip=(VXPROG_PINS=clip) check=check_clip_waits at_esc="DI=1 LOOP_OUT=- CS=0 SK=0 SUPPLY=-"
else
    clip=() check=check_waits at_esc="DI=1 LOOP_OUT=1 CS=0 SK=0 SUPPLY=0"
    chip_load
fi
set_words_from "$image"

freed_is() {
    local got
    got=$(stat_of freed)
    [[ $got == "$2" ]] || fail "$1: the lines were let go as $got, not $2"
    echo "$1: $got"
}

echo 1 > $P/reset
start_program 80 25 VXPROG_ADAPTER=gpio "${clip[@]}"
wait_for_text "Esc-Exit"
tm send-keys -t vx F4
wait_for_text "Read OK ! Press any Key to Continus"
screen_text | grep -q "Address A      : 1234567" || fail "F4: address A is not the chip's 1234567"
$check F4
echo "F4: $(stat_of reads) READ commands; $(waits_line)"
tm send-keys -t vx Enter
wait_for_gone "Read OK"
echo 1 > $P/reset
tm send-keys -t vx F1
wait_for_text "Write OK! Press any key to continus"
$check F1
echo "F1: $(stat_of writes) WRITE commands, $(stat_of cycles) write cycles, $(stat_of reads) READ commands; $(waits_line)"
[[ $(chip_words | cut -d' ' -f1-60) == "$(file_words "$image" | cut -d' ' -f1-60)" ]] ||
    fail "F1: the chip does not hold the image the screen showed"
tm send-keys -t vx Enter
wait_for_gone "Write OK"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 && $result_modes == same ]] || fail "Esc: status $result_status, terminal modes $result_modes"
freed_is Esc "$at_esc"
tm kill-server
[[ ${3:-} == clip ]] && exit 0

# SIGTERM at the key wait ends through the exit sequence.
echo 1 > $P/reset
start_program 80 25 VXPROG_ADAPTER=gpio
wait_for_text "Esc-Exit"
kill -TERM "$(program_pid)"
wait_for_end
[[ $result_status == 0 ]] || fail "SIGTERM: status $result_status"
freed_is SIGTERM "DI=0 LOOP_OUT=1 CS=0 SK=0 SUPPLY=0"
tm kill-server

# SIGKILL runs nothing: the kernel lets go of the lines as start-up left them.
echo 1 > $P/reset
start_program 80 25 VXPROG_ADAPTER=gpio
wait_for_text "Esc-Exit"
kill -KILL "$(program_pid)"
wait_for_end
[[ $(stat_of requested) == 0 ]] || fail "SIGKILL: lines still requested ($(stat_of requested))"
freed_is SIGKILL "DI=0 LOOP_OUT=1 CS=0 SK=0 SUPPLY=1"
tm kill-server

# The loop open: the warning screen, and the lines as the probe left them.
echo 1 > $P/reset
echo 0 > $P/loop
start_program 80 25 VXPROG_ADAPTER=gpio
wait_for_text "Please connect the ID writer and Computer parallel Port !"
wait_for_end
[[ $result_status == 0 ]] || fail "warning screen: status $result_status"
screen_text | grep -qF "Please try again !!!" || fail "warning screen: no 'Please try again !!!'"
freed_is "failed probe" "DI=1 LOOP_OUT=1 CS=1 SK=0 SUPPLY=0"
echo 1 > $P/loop
tm kill-server
echo "all good"
