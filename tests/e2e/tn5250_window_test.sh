#!/usr/bin/env bash
# The window's other tools on a 5250 session against the demo host's TN5250 side: Ctrl+V pastes
# into the sign-on panel's fields under the field rules, a paste at a protected position is refused
# with the reason in the caption and nothing typed or sent, a click moves the 5250 cursor without
# sending, Insert shows in the caption, a drag copies the screen's text (the password field as
# blanks) and Edit > Capture screen writes the same; a key in the error state says why it was not
# taken; a click on a menu option chooses it; the wheel pages the list as Roll up and Roll down and
# nothing more; a click on F3=Exit is the F3 AID and signs off. The host's log of the records it got is checked byte for byte.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || skip "xclip is not installed"
start_xvfb

log=$E2E_TMP/records.log
start_host --5250 --record-log "$log"
host="tn5250:127.0.0.1:$HOST_PORT"
prefix="corvane  Ver 3.4.0    $host  "

# The host has logged exactly `n` records: read after the caption showed the action's effect, as a
# quick check; the whole list is compared at the end, after later records.
expect_records() {
    local n=$1 what=$2
    [ "$(records | wc -l)" -eq "$n" ] || fail "$what: the host logged $(records | wc -l) records, not $n"
}

# A click on a cell (0-based column and row); the window ignores presses for a moment after it is
# activated, so the click is repeated until the caption shows its effect.
click_cell() {
    xdotool mousemove --window "$window" --sync "$(cell_x "$1")" "$(cell_y "$2")" click 1
}
click_until() {
    local col=$1 row=$2 at=$3 what=$4
    wait_until 10 eval 'click_cell '"$col $row"'; caption_at '"$at"' any ""' ||
        fail "$what: the click did not bring the cursor to $at: \"$(caption "$window")\""
}
# The screen line of text `line` (1-based) as an 80-column row.
row80() { printf '%-80s' "$1"; }

start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
expect_at 06/53 "the sign-on panel" unlocked
wait_records 1 "the Query Reply"
measure_cells "$window"

# Ctrl+V types the clipboard into the user field, as the keys would: the cursor follows it, and
# nothing goes to the host.
own_selection clipboard QSECOFR
send_keys "$window" ctrl+v
expect_at 06/60 "after pasting the user" unlocked

# A click on the panel's protected text moves the 5250 cursor there, locally; a paste there is
# refused at its first character with the display's reason, and nothing of it is typed.
click_until 9 2 03/10 "a click on a protected position"
own_selection clipboard XYZ
send_keys "$window" ctrl+v
expect_at 03/10 "a paste at a protected position" error "0005 Cursor in protected area of display."
send_keys "$window" alt
expect_at 03/10 "Error reset after the refused paste" unlocked
expect_records 1 "a click and a refused paste"

click_until 52 6 07/53 "a click into the password field"
type_text "$window" secret
expect_at 07/59 "after typing the password" unlocked
send_keys "$window" Insert
expect_at 07/59 "Insert" unlocked " INS"
send_keys "$window" Insert
wait_until 10 eval '[[ "$(caption "$window")" != *" INS"* ]]' ||
    fail "Insert again did not end insert mode: \"$(caption "$window")\""

# The user row and the password row, as the screen shows them: the password field as blanks.
user_row=$(row80 "                User  . . . . . . . . . . . . . .   QSECOFR")
password_row=$(row80 "                Password  . . . . . . . . . . . .")
xdotool mousemove --window "$window" --sync "$(cell_x 0)" "$(cell_y 5)" mousedown 1 \
    mousemove --window "$window" --sync "$(cell_x 40)" "$(cell_y 6)" \
    mousemove --window "$window" --sync "$(cell_x 79)" "$(cell_y 6)" mouseup 1
send_keys "$window" ctrl+c
wait_until 10 eval '[ "$(timeout 2 xclip -o -selection clipboard | wc -l)" -eq 2 ]' ||
    fail "the copy of two rows: \"$(timeout 2 xclip -o -selection clipboard)\""
assert_eq "the copied rows" "$(printf '%s\n%s' "$user_row" "$password_row")" \
    "$(timeout 2 xclip -o -selection clipboard)"

open_menu "$window" alt+e
xdotool key s
wait_until 5 test -s "$E2E_TMP/CORVANE.SCR" || fail "Edit > Capture screen wrote nothing"
capture=$(tr -d '\r' <"$E2E_TMP/CORVANE.SCR")
assert_eq "the captured lines" 24 "$(wc -l <<<"$capture")"
assert_eq "the captured title row" "$(row80 "                                    Sign On")" "$(sed -n 1p <<<"$capture")"
assert_eq "the captured user row" "$user_row" "$(sed -n 6p <<<"$capture")"
assert_eq "the captured password row" "$password_row" "$(sed -n 7p <<<"$capture")"
grep -q secret "$E2E_TMP/CORVANE.SCR" && fail "the password is in the capture"
expect_records 1 "copy and capture"

# Enter sends the pasted user and the password; the cursor of the record is the caption's.
send_keys "$window" Return
wait_records 2 "Enter on the sign-on panel"
expect_at 18/20 "the main menu"

# A key while an error stands is not lost silently: the caption says what to do.
type_text "$window" 7
send_keys "$window" Return
wait_records 3 "Enter with option 7"
expect_at 18/21 "the error for option 7" error
type_text "$window" 3
expect_at 18/21 "a key while the error stands" error "Press Error reset"
send_keys "$window" alt
expect_at 18/21 "after Error reset" unlocked
send_keys "$window" BackSpace
expect_at 18/20 "Backspace in the option field" unlocked
# A click on "3." of the menu is the option typed where the cursor is, then Enter.
click_cell 5 6
wait_records 4 "a click on option 3"
expect_at 06/02 "the list"

# The wheel pages as the Page keys do: Roll up, Roll down, and the cursor where it was (the VT
# mode's Cursor up, Cursor down after the key are not cursor moves here).
xdotool mousemove --window "$window" --sync "$(cell_x 40)" "$(cell_y 12)" click 5
wait_records 5 "the wheel turned down"
expect_at 06/02 "the list's second page" unlocked
xdotool click 4
wait_records 6 "the wheel turned up"
expect_at 06/02 "the list's first page" unlocked
[[ "$(caption "$window")" == *"Input inhibited"* ]] && fail "the wheel's page was followed by a refused key"

send_keys "$window" F3
wait_records 7 "F3 on the list"
expect_at 18/20 "back on the main menu"
# F3=Exit on row 22 of the menu: a click on it is the F3 key, which signs off.
click_cell 14 21
wait_records 8 "a click on F3=Exit"
wait_until 10 grep -q '^# signed off' "$log" || fail "the click on F3=Exit did not sign off"

expected=$(
    records | head -n1
    record "07 3B F1 11 06 35 D8E2C5C3D6C6D9 11 07 35 A285839985A3"
    record "12 15 F1 11 12 14 F7"
    record "12 15 F1 11 12 14 F3"
    record "06 02 F5"
    record "06 02 F4"
    record "06 02 33"
    record "12 14 33"
)
assert_eq "the records the host got" "$expected" "$(records)"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

e2e_log "PASS"
