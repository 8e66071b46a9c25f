#!/usr/bin/env bash
# Macros in the built program: the macro named on the command line runs once the start-up
# connection is made and waits for the host's answer; the Macro menu, opened from the keyboard,
# lists the file's macros in its own columns and runs the one chosen with the arrow keys and
# Return; End goes to "Record macro..." below them; the Cancel button stops a macro that waits for
# ever; a macro's EXIT ends the program.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

printf 'MACRO Start, runs from the command line\r\nSEND hello\r\nGOTO 01,05\r\nMACRO Home\r\nGOTO 01,01\r\nMACRO Quit\r\nEXIT\r\nMACRO Hold\r\nWAIT 20,01 never\r\n' \
    >"$E2E_TMP/corvane.mac"
# The host answers the start-up macro's "hello" (the 8 bytes of the greeting and its 5): CAN, then
# "OK" at row 1, which leaves the cursor at column 3. An answer to the greeting could come before
# the macro's SEND and leave it waiting for one that never comes.
printf '\x18OK' >"$E2E_TMP/answer.bin"
start_testhost --send-file "$E2E_TMP/answer.bin" --send-after 13
start_corvane 127.0.0.1 start "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"

# Alt+M, then until the Macro menu is up and its first item has the keyboard focus (the menu gives
# it at the next turn of the event loop): the keys meant for the menu would otherwise go elsewhere.
open_macro_menu() {
    local before
    before=$(windows_of "$CORVANE_PID" | sort)
    open_menu "$window" alt+m
    wait_until 5 menu_item_focused "$before" || fail "the Macro menu showed no item with the focus"
}

# True when a window that is not among those given shows an item in the highlight colour (the
# style's, #308CC6), as the menu draws the item with the focus.
menu_item_focused() {
    local w
    for w in $(comm -13 <(printf '%s\n' "$1") <(windows_of "$CORVANE_PID" | sort)); do
        import -window "$w" "$E2E_TMP/menu.png" 2>/dev/null || continue
        # grep -c reads to the end: with pipefail, grep -q would fail the pipe (SIGPIPE) as it matches.
        [ "$(convert "$E2E_TMP/menu.png" -depth 8 txt:- | grep -c '#308CC6')" -gt 0 ] && return 0
    done
    return 1
}

# True while the window shows the Cancel button of a running macro: its grey face where the view's
# (256, 128) is, a black cell of the host's screen otherwise. The menus are off before the button
# shows, and on again before it goes.
cancel_shown() {
    screenshot "$window" "$E2E_TMP/cancel.png"
    [ "$(convert "$E2E_TMP/cancel.png" -crop "1x1+260+$((VIEW_TOP + 132))" -depth 8 txt:- | grep -c '#000000')" -eq 0 ]
}

GREETING="58 1B 5B 44 20 1B 5B 44"
HELLO="68 65 6C 6C 6F"
RIGHT="1B 5B 43"
LEFT="1B 5B 44"
# The command-line macro: "hello", then (the host's answer having come and gone quiet) two
# columns right from column 3 to column 5. The host echoes nothing, so the cursor stays at
# column 3 on this screen.
wait_received_bytes 19 || fail "the start-up macro did not run: $(testhost_received)"
host_fence "$window"
assert_eq "bytes of the start-up macro" "$GREETING $HELLO $RIGHT $RIGHT" "$(testhost_unfenced)"
measure_cells "$window"

# Alt+M opens the Macro menu on "Reload macros"; two rows down is Home, which moves the cursor
# from column 3 to column 1. The keys of the menu never reach the host.
open_macro_menu
send_keys "$window" Down Down Return
wait_received_bytes 26 5 || fail "the macro chosen in the menu did not run: $(testhost_received)"
host_fence "$window"
assert_eq "bytes after the menu's macro" "$GREETING $HELLO $RIGHT $RIGHT $LEFT $LEFT" "$(testhost_unfenced)"

# Hold waits for ever, with the menus off, until its Cancel button (over the grid, 256 pixels
# from its left and 128 from its top, under the menu bar) is clicked. Meanwhile Alt+M opens
# nothing and the keys go to the host. After Cancel the menus work again: Home runs once more.
KEYS='1B 5B 42 1B 5B 42 0D 1B 5B 41 1B 5B 42'
open_macro_menu
send_keys "$window" Down Down Down Down Return
wait_until 10 cancel_shown || fail "Hold did not start: no Cancel button"
remember_windows
send_keys "$window" alt+m
# The fence's key reaches the host only if Alt+M opened no menu to take it.
host_fence "$window"
assert_eq "windows Alt+M opened while Hold waits" "" "$(new_windows)"
send_keys "$window" Down Down Return
host_fence "$window"
assert_eq "bytes while Hold waits" "$GREETING $HELLO $RIGHT $RIGHT $LEFT $LEFT $KEYS" "$(testhost_unfenced)"
click_at "$window" 266 170
wait_until 10 eval '! cancel_shown' || fail "Cancel did not end Hold: its button is still shown"
open_macro_menu
send_keys "$window" Down Down Return
wait_received_bytes 48 5 || fail "the menus did not come back after Cancel: $(testhost_received)"
assert_eq "bytes after Cancel and Home" "$GREETING $HELLO $RIGHT $RIGHT $LEFT $LEFT $KEYS $LEFT $LEFT" \
    "$(testhost_unfenced)"

# End goes to the menu's last item, "Record macro..." below the columns, not to the last macro
# (Hold): End, Return asks for the new macro's name. Esc leaves the box, and nothing was sent.
remember_windows
open_macro_menu
send_keys "$window" End Return
box=$(wait_window '^Record macro$' 10) || fail "End, Return in the Macro menu did not open \"Record macro...\""
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Escape
wait_until 10 eval '[ -z "$(new_windows)" ]' || fail "Esc did not close the Record macro box"
host_fence "$window"
assert_eq "bytes after End in the Macro menu" "$GREETING $HELLO $RIGHT $RIGHT $LEFT $LEFT $KEYS $LEFT $LEFT" \
    "$(testhost_unfenced)"

# A macro's EXIT ends the program.
open_macro_menu
send_keys "$window" Down Down Down Return
wait_until 10 eval '! kill -0 "$CORVANE_PID" 2>/dev/null' || fail "EXIT did not end the program"
wait "$CORVANE_PID"
assert_eq "exit status after EXIT" 0 "$?"
e2e_log "PASS"
