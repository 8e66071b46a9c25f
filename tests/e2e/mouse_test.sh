#!/usr/bin/env bash
# The mouse on a real X display: a drag marks cells that Ctrl+C copies to the clipboard (read back
# with xclip), Ctrl+V pastes the clipboard, clicks press hotspots or move the host cursor, and the
# wheel pages.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || skip "xclip is not installed"

passed=0
failed=0

check() {
    local name=$1 expected=$2 actual=$3
    if [ "$expected" = "$actual" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    e2e_log "FAIL: $name: expected \"$expected\", actual \"$actual\""
}

received_count() { testhost_received | wc -w; }
# What the host received after its first $1 bytes, fences left out.
received_after() { testhost_unfenced | cut -d' ' -f$(($1 + 1))-; }

# Runs xdotool steps and prints what the host received meanwhile, waiting for `want` bytes and then
# for a fence, so that anything sent beyond them is in too.
bytes_of() {
    local want=$1
    shift
    local before all
    before=$(testhost_unfenced | wc -w)
    all=$(received_count)
    xdotool "$@"
    wait_received_bytes $((all + want)) 5
    host_fence "$window" >&2
    received_after "$before"
}

start_xvfb

# Row 0: a host prompt and a menu option; row 2: a text to drag over. The cursor ends at row 2,
# column 5.
printf '\x18\x1b[1;1H F3=Exit  1. User tasks\x1b[3;1HAB CD' >"$E2E_TMP/screen.bin"
start_testhost --send-file "$E2E_TMP/screen.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_until 10 eval '[[ "$(caption "$window")" == *03/06* ]]' ||
    fail "the screen did not arrive: caption \"$(caption "$window")\""
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# Presses are ignored for half a second after an activation.
sleep 0.6

# Where the cells are.
measure_cells "$window"
menu=$VIEW_TOP
cw=$CELL_W
ch=$CELL_H
e2e_log "menu bar $menu px, cells ${cw}x${ch}"
cx() { echo $(($1 * cw + cw / 2)); }
cy() { echo $((menu + $1 * ch + ch / 2)); }

# A drag over "AB CD" (row 2, columns 0 to 4), then Ctrl+C.
xdotool mousemove --window "$window" --sync "$(cx 0)" "$(cy 2)" mousedown 1 \
    mousemove --window "$window" --sync "$(cx 2)" "$(cy 2)" \
    mousemove --window "$window" --sync "$(cx 4)" "$(cy 2)" mouseup 1
xdotool key ctrl+c
# Once the fence is at the host, the drag and the copy have been handled.
host_fence "$window"
# Text on the X clipboard and the primary selection ends its lines with LF, as on any Linux desktop.
check "drag then Ctrl+C" "$(printf 'AB CD\n' | od -An -tx1)" "$(timeout 5 xclip -o -selection clipboard | od -An -tx1)"
check "the drag is the primary selection" "$(printf 'AB CD\n' | od -An -tx1)" \
    "$(timeout 5 xclip -o -selection primary | od -An -tx1)"
check "a drag and a copy send nothing" "" "$(received_after 8)"

# Ctrl+V of a two-line clipboard: one string, the line end as two blanks.
own_selection clipboard $'ab\r\ncd'
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
check "Ctrl+V of two lines" "61 62 20 20 63 64" "$(bytes_of 6 key ctrl+v)"

check "a click on the x of F3=Exit" "1B 33" \
    "$(bytes_of 2 mousemove --window "$window" --sync "$(cx 5)" "$(cy 0)" click 1)"
check "a click on 1." "31 0D" "$(bytes_of 2 mousemove --window "$window" --sync "$(cx 10)" "$(cy 0)" click 1)"
# From the cursor at row 2, column 5 to row 4, column 8 of the blank screen.
check "a click on a blank" "1B 5B 43 1B 5B 43 1B 5B 43 1B 5B 42 1B 5B 42" \
    "$(bytes_of 15 mousemove --window "$window" --sync "$(cx 8)" "$(cy 4)" click 1)"
check "wheel up" "02 1B 5B 41 1B 5B 42" "$(bytes_of 7 click 4)"
check "wheel down" "04 1B 5B 41 1B 5B 42" "$(bytes_of 7 click 5)"

stop_process "$CORVANE_PID"

total=$((passed + failed))
if [ "$failed" -ne 0 ]; then
    e2e_log "FAIL: $failed of $total checks failed"
    exit 1
fi
e2e_log "PASS: $total of $total checks"
