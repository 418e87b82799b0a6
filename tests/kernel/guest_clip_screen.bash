# Runs in the lab's guest after t_gpio_clip.sh has loaded the chip on a
# clip: the full screen's F4 and F1 on the clip in tmux, at the chip's
# pace. Arguments: VXPROG IMAGE.
. "$GUEST_SH"
source "$E2E_LIB" kernel_clip_screen "$1"
image=$2
timeout_s=120
set_words_from "$image"
echo 1 > $P/reset
start_program 80 25 VXPROG_ADAPTER=gpio VXPROG_PINS=clip
wait_for_text "Esc-Exit"
tm send-keys -t vx F4
wait_for_text "Read OK ! Press any Key to Continus"
screen_text | grep -q "Address A      : 1234567" || fail "F4: address A is not the chip's 1234567"
check_clip_waits F4
echo "F4: $(stat_of reads) READ commands; $(waits_line)"
tm send-keys -t vx Enter
wait_for_gone "Read OK"
echo 1 > $P/reset
tm send-keys -t vx F1
wait_for_text "Write OK! Press any key to continus"
check_clip_waits F1
echo "F1: $(stat_of writes) WRITE commands, $(stat_of cycles) write cycles; $(waits_line)"
[[ $(chip_words | cut -d' ' -f1-60) == "$(file_words "$image" | cut -d' ' -f1-60)" ]] ||
    fail "F1: the chip does not hold the image the screen showed"
tm send-keys -t vx Enter
wait_for_gone "Write OK"
tm send-keys -t vx Escape
wait_for_end
[[ $result_status == 0 ]] || fail "Esc: status $result_status"
tm kill-server
