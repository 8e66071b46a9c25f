#!/usr/bin/env bash
# Keys pressed on a real X display reach the host as the bytes of the default key map, and the
# keypad opened by a right-click sends its keys by mouse. One program start serves the whole table:
# each row presses its keys and compares what the host received since the row began.
source "$(dirname "$0")/lib.sh" "$@"

# A row: name | xdotool steps | the bytes the host must receive, in hex (empty: nothing at all).
# The attention keys carry ESC [ A ESC [ B behind their own bytes. Tab, Print Screen and a lone Ctrl
# or Alt act at their release; xdotool's "key shift+Tab" lets go of Shift before Tab, so the
# combinations whose release matters are pressed and released step by step.
ROWS=(
    "letter a|key a|61"
    "Shift+a|key shift+a|41"
    "Ctrl+A|key ctrl+a|01"
    "Enter, CR sent once|key Return|0D 1B 5B 41 1B 5B 42"
    "F1|key F1|1B 31 1B 5B 41 1B 5B 42"
    "Shift+F1 (F13)|key shift+F1|1B 21 1B 5B 41 1B 5B 42"
    "F12|key F12|1B 3D 1B 5B 41 1B 5B 42"
    "Page Up|key Prior|02 1B 5B 41 1B 5B 42"
    "Page Down|key Next|04 1B 5B 41 1B 5B 42"
    "Left|key Left|1B 5B 44"
    "Up|key Up|1B 5B 41"
    "Right|key Right|1B 5B 43"
    "Down|key Down|1B 5B 42"
    "keypad plus, no +|key KP_Add|0B"
    "keypad minus, no -|key KP_Subtract|1B 4D"
    "Tab|keydown Tab keyup Tab|09"
    "Shift+Tab|keydown Shift_L keydown Tab keyup Tab keyup Shift_L|1B 09"
    "Print Screen|keydown Print keyup Print|1B 53 1B 5B 41 1B 5B 42"
    "Home|key Home|"
    "lone Ctrl|keydown Control_L keyup Control_L|0B"
    "lone right Ctrl, Field exit once|keydown Control_R keyup Control_R|0B"
    "lone right Ctrl again|keydown Control_R keyup Control_R|0B"
    "lone Alt|keydown Alt_L keyup Alt_L|1B 52"
    "Ctrl held over X|keydown Control_L keydown x keyup x keyup Control_L|18"
    "Delete|key Delete|7F"
    "Esc|key Escape|01"
    "Backspace|key BackSpace|08"
)

GREETING="58 1B 5B 44 20 1B 5B 44"
ATTENTION_TAIL="1B 5B 41 1B 5B 42"

passed=0
failed=0

received_count() { testhost_received | wc -w; }
unfenced_count() { testhost_unfenced | wc -w; }

# What the host received after its first $1 bytes, fences left out, as hex.
received_after() {
    testhost_unfenced | cut -d' ' -f$(($1 + 1))-
}

# Compares the bytes of one row and counts it; a failure is reported but the table goes on.
check_row() {
    local name=$1 expected=$2 actual=$3
    if [ "$expected" = "$actual" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    e2e_log "FAIL: $name: expected \"$expected\", actual \"$actual\""
}

# Runs one row: presses, waits for the expected number of bytes, then for a fence (a key that
# sends too much, or a key that must send nothing, has sent all it will by then), compares.
run_row() {
    local name=$1 steps=$2 expected=$3
    local before all want
    before=$(unfenced_count)
    all=$(received_count)
    want=$(wc -w <<<"$expected")
    # shellcheck disable=SC2086 # the steps are xdotool words
    xdotool $steps
    [ "$want" -eq 0 ] || wait_received_bytes $((all + want)) 5
    host_fence "$window"
    check_row "$name" "$expected" "$(received_after "$before")"
}

start_xvfb

# The CAN opens the gate at once, so the session interprets the host from the first byte on.
printf '\x18' >"$E2E_TMP/can.bin"
start_testhost --send-file "$E2E_TMP/can.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"
assert_eq "bytes at the host before any key" "$GREETING" "$(testhost_received)"
# The status line replaces the bare prefix once the CAN has been read.
wait_until 10 eval '[[ "$(caption "$window")" == *01/01* ]]' ||
    fail "the session did not come alive: caption \"$(caption "$window")\""

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
for row in "${ROWS[@]}"; do
    IFS='|' read -r name steps expected <<<"$row"
    run_row "$name" "$steps" "$expected"
done

# The keypad: a plain right-click on the grid shows it with its top-left corner at the mouse. Mouse
# presses are ignored for half a second after the main window is activated, which the focus above
# may have done.
sleep 0.6
xdotool mousemove --window "$window" --sync 300 250
eval "$(xdotool getmouselocation --shell)"
mouse="$X,$Y"
xdotool click 3
if keypad=$(wait_window '^Keypad 127\.0\.0\.1$' 5); then
    eval "$(xdotool getwindowgeometry --shell "$keypad")"
    check_row "keypad at the right-click" "$mouse" "$X,$Y"

    # F3 is the third button of the first row: x 72 to 97, y 8 to 27.
    before=$(unfenced_count)
    all=$(received_count)
    click_at "$keypad" 85 18
    wait_received_bytes $((all + 7)) 5
    if wait_until 5 eval '[ -z "$(xdotool search --onlyvisible --name "^Keypad 127\.0\.0\.1$")" ]'; then
        check_row "keypad hidden after F3" hidden hidden
    else
        check_row "keypad hidden after F3" hidden shown
    fi
    # After the keypad is gone: the fence's key goes to the grid.
    host_fence "$window"
    check_row "keypad F3" "1B 33 $ATTENTION_TAIL" "$(received_after "$before")"
else
    check_row "keypad shown by a right-click" "Keypad 127.0.0.1" "no such visible window"
fi

stop_process "$CORVANE_PID"

total=$((passed + failed))
if [ "$failed" -ne 0 ]; then
    e2e_log "FAIL: $failed of $total checks failed"
    exit 1
fi
e2e_log "PASS: $total of $total checks"
