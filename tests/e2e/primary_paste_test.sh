#!/usr/bin/env bash
# A middle click pastes the X primary selection, as on every X11 terminal: another program's
# selection (xclip's here) goes to the host in one string with its control bytes as blanks, even
# over a hotspot; with no primary selection the click does nothing at all, not even a cursor move.
# Characters beyond ASCII go as their Windows-1252 bytes; a selection with a character that has
# none opens a box and sends nothing. After each click a typed "z" is the fence: once it has arrived, everything the click sent has.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || skip "xclip is not installed"

start_xvfb

# Row 0: a host prompt; the cursor ends at row 0, column 8.
printf '\x18\x1b[1;1H F3=Exit' >"$E2E_TMP/screen.bin"
start_testhost --send-file "$E2E_TMP/screen.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_until 10 eval '[[ "$(caption "$window")" == *01/09* ]]' ||
    fail "the screen did not arrive: caption \"$(caption "$window")\""
measure_cells "$window"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

# Middle-clicks a cell, types the fence and prints what the host received from the click on.
click_then_fence() {
    local col=$1 row=$2 before
    before=$(testhost_received | wc -w)
    xdotool mousemove --window "$window" --sync "$(cell_x "$col")" "$(cell_y "$row")" click 2
    xdotool key z
    wait_until 10 eval '[[ " $(testhost_received) " == *" 7A "* ]]' || fail "the fence z did not arrive"
    testhost_received | cut -d' ' -f$((before + 1))-
}

wait_received_bytes 8 || fail "no greeting: $(testhost_received)"

# Nobody owns the primary selection yet: only the fence arrives. The cell is far from the cursor,
# so a cursor move would show.
assert_eq "a middle click without a primary selection" "7A" "$(click_then_fence 8 4)"

own_selection primary $'ab\r\ncd'
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# Over the x of F3=Exit: the selection, not the F3 key.
before=$(testhost_received | wc -w)
xdotool mousemove --window "$window" --sync "$(cell_x 5)" "$(cell_y 0)" click 2
wait_received_bytes $((before + 6)) 10 || fail "the primary selection was not pasted: $(testhost_received)"
xdotool key x
wait_received_bytes $((before + 7)) 10 || fail "the fence x did not arrive: $(testhost_received)"
assert_eq "a middle click with a primary selection" "61 62 20 20 63 64 78" \
    "$(testhost_received | cut -d' ' -f$((before + 1))-)"

# Characters beyond ASCII arrive as their Windows-1252 bytes.
own_selection primary $'n\xc3\xa9\xe2\x82\xac'
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
assert_eq "a middle click with e acute and the euro sign" "6E E9 80 7A" "$(click_then_fence 40 4)"

# A character the host cannot be sent: a box (its words are checked in main_window_test), and
# nothing of the selection goes, only the fence typed after the box.
own_selection primary $'ok \xe4\xb8\xad.'
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
remember_windows
before=$(testhost_received | wc -w)
xdotool mousemove --window "$window" --sync "$(cell_x 30)" "$(cell_y 6)" click 2
wait_until 10 eval '[ -n "$(new_windows)" ]' || fail "no box for a character the host cannot be sent"
box=$(new_windows | head -n1)
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
wait_until 5 eval '[ -z "$(new_windows)" ]' || fail "the box did not close"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
xdotool key z
wait_until 10 eval '[[ " $(testhost_received | cut -d" " -f$((before + 1))-) " == *" 7A "* ]]' ||
    fail "the fence z did not arrive"
assert_eq "a middle click with a character the host cannot be sent" "7A" \
    "$(testhost_received | cut -d' ' -f$((before + 1))-)"
e2e_log "PASS"
