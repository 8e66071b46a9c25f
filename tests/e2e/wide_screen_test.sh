#!/usr/bin/env bash
# A 27 x 132 screen in the same window: a tn5250:...;wide session signs on to the demo host by real
# key presses, chooses its wide list (Clear unit alternate), and the whole 27 x 132 screen is there:
# the capture holds 27 lines of 132 characters with the last row's and the last column's text,
# Select all and Copy give the same, the last cell is drawn inside the window and the caption
# shows the cursor on row 27. F3 goes back to the 24 x 80 menu, captured as 24 lines of 80, and a
# VT100 session afterwards still captures 24 lines of 80. corvane-replay plays the session's
# trace to the same wide screen, and corvane-run's macro waits on row 27 and writes the final
# screen as 27 lines of 132.
source "$(dirname "$0")/lib.sh" "$@"
REPLAY=$BUILD/corvane-replay

start_xvfb

log=$E2E_TMP/records.log
start_host --5250 --record-log "$log"
host="tn5250:127.0.0.1:$HOST_PORT;wide"
prefix="corvane  Ver 3.4.0    $host  "

caption_at() {
    local now
    now=$(caption "$window") || return 1
    [[ "$now" == "$prefix$1 "* ]] && [[ "$now" != *" X "* ]]
}
expect_at() {
    wait_until 10 caption_at "$1" || fail "$2: expected the status line at $1, actual \"$(caption "$window")\""
}
capture() {
    local before=0
    [ -f "$E2E_TMP/CORVANE.SCR" ] && before=$(wc -c <"$E2E_TMP/CORVANE.SCR")
    open_menu "$window" alt+e
    xdotool key s
    wait_until 5 eval '[ "$(wc -c <"$E2E_TMP/CORVANE.SCR" 2>/dev/null || echo 0)" -gt '"$before"' ]' ||
        fail "Edit > Capture screen wrote nothing"
}
# The last `lines` lines of the capture file, CR LF taken off.
last_capture() { tail -n "$1" "$E2E_TMP/CORVANE.SCR" | tr -d '\r'; }

start_corvane --trace "$E2E_TMP/wide.trace" "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
expect_at 06/53 "the sign-on panel"
type_text "$window" QSECOFR
send_keys "$window" Tab
type_text "$window" secret
send_keys "$window" Return
expect_at 18/20 "the main menu"
# The 24 x 80 menu: where the view starts below the menu bar.
measure_cells "$window"

type_text "$window" 4
send_keys "$window" Return
# The wide list puts the cursor on row 27.
expect_at 27/02 "the wide list"
grep -qx '# terminal-type IBM-3477-FC' "$log" || fail "the terminal type was not IBM-3477-FC: $(grep '^#' "$log" | tr '\n' ' ')"
# The Query Reply says the display also shows 27 x 132 (byte 50: 31).
grep -qx '# query reply: .*capabilities ..31' "$log" || fail "the Query Reply: $(grep 'query reply' "$log")"

capture
wide=$(last_capture 27)
assert_eq "the wide capture's line lengths" "$(printf '132\n%.0s' {1..27})" "$(awk '{ print length($0) }' <<<"$wide")"
assert_eq "the first row's last column" "COL132" "$(head -n1 <<<"$wide" | cut -c127-132)"
assert_eq "the last row's end" "ROW27COL132" "$(tail -n1 <<<"$wide" | cut -c122-132)"
assert_contains "the last row" " Wide screen: 27 rows of 132 columns." "$(tail -n1 <<<"$wide")"

# Select all and Copy: the same 27 rows.
open_menu "$window" alt+e
xdotool key a
open_menu "$window" alt+e
xdotool key c
wait_until 5 eval 'timeout 2 xclip -o -selection clipboard | grep -q ROW27COL132' ||
    fail "the clipboard holds no last row: $(timeout 2 xclip -o -selection clipboard | tail -n1)"
copied=$(timeout 2 xclip -o -selection clipboard)
assert_eq "the copied rows" 27 "$(grep -c '' <<<"$copied")"
assert_eq "the copied last row" "$(tail -n1 <<<"$wide")" "$(tail -n1 <<<"$copied")"

# The last cells are drawn inside the window: ink of "2" in the cells of row 1 and row 27,
# column 132, and none in a blank cell before them.
eval "$(xdotool getwindowgeometry --shell "$window")"
cw=$((WIDTH / 132))
ch=$(((HEIGHT - VIEW_TOP) / 27))
[ $((132 * cw)) -le "$WIDTH" ] && [ $((VIEW_TOP + 27 * ch)) -le "$HEIGHT" ] || fail "the wide grid does not fit"
# The pixels of a cell (row, column, 0-based) not of its top-left pixel's colour, its background.
ink() {
    convert "$E2E_TMP/wide.png" -crop "${cw}x${ch}+$(($2 * cw))+$((VIEW_TOP + $1 * ch))" +repage -depth 8 txt:- |
        awk '/^#/ { next } { colour = $3 } NR == 2 { background = colour } colour != background { n++ } END { print n + 0 }'
}
inked() {
    screenshot "$window" "$E2E_TMP/wide.png"
    [ "$(ink 26 131)" -gt 0 ] && [ "$(ink 0 131)" -gt 0 ]
}
wait_until 10 inked || fail "no ink in the last column's cells (cells ${cw}x${ch}, view from $VIEW_TOP)"
e2e_log "cells ${cw}x${ch} from y=$VIEW_TOP in a window of ${WIDTH}x${HEIGHT}"
assert_eq "ink in the blank cell at row 26, column 100" 0 "$(ink 25 99)"

# F3: back to the 24 x 80 menu, and its capture is 24 lines of 80.
send_keys "$window" F3
expect_at 18/20 "back on the main menu"
capture
assert_eq "the menu capture's line lengths" "$(printf '80\n%.0s' {1..24})" "$(last_capture 24 | awk '{ print length($0) }')"
assert_contains "the menu after the wide list" "Demo Host Main Menu" "$(last_capture 24 | head -n1)"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

# The replay shows the wide screen as the window did: 27 lines of 132 after the wide list's pass.
replayed=$("$REPLAY" --each "$E2E_TMP/wide.trace") || fail "corvane-replay failed on the trace"
grep -qx '.\{121\}ROW27COL132' <<<"$replayed" || fail "no replayed screen ends its row 27 with ROW27COL132"
grep -qx 'cursor 27,2' <<<"$replayed" || fail "no replayed screen has its cursor on row 27"

# corvane-run: a macro opens the wide list, WAIT finds row 27 column 122, and the final screen is
# written as 27 lines of 132.
cat >"$E2E_TMP/corvane.mac" <<'MAC'
MACRO Wide
WAIT 01,37 Sign On
SEND QSECOFR
SEND %TAB
SEND secret
SEND %ENTER
WAIT 01,31 Demo Host Main Menu
SEND 4
SEND %ENTER
WAIT 27,122 ROW27COL132
MAC
start_host --5250
(cd "$E2E_TMP" && "$BUILD/corvane-run" --timeout 20 --screen run.screen "tn5250:127.0.0.1:$HOST_PORT;wide" Wide) \
    >"$E2E_TMP/run.out" 2>&1 || fail "corvane-run did not open the wide list: $(cat "$E2E_TMP/run.out")"
assert_eq "the runner's screen line lengths" "$(printf '132\n%.0s' {1..27})" "$(awk '{ print length($0) }' <"$E2E_TMP/run.screen")"
assert_eq "the runner's last row's end" "ROW27COL132" "$(tail -n1 "$E2E_TMP/run.screen" | cut -c122-132)"
stop_process "$HOST_PID"

# A VT100 session: 24 lines of 80, as ever.
rm -f "$E2E_TMP/CORVANE.SCR"
start_host
start_corvane 127.0.0.1 '*NONE' "$HOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window for the VT100 session"
wait_until 10 eval '[[ "$(caption '"$window"')" == *" 06/53 "* ]]' ||
    fail "the VT100 sign-on screen did not arrive: \"$(caption "$window")\""
capture
assert_eq "the VT100 capture's line lengths" "$(printf '80\n%.0s' {1..24})" "$(tr -d '\r' <"$E2E_TMP/CORVANE.SCR" | awk '{ print length($0) }')"
assert_contains "the VT100 capture" "Sign On" "$(cat "$E2E_TMP/CORVANE.SCR")"
stop_process "$CORVANE_PID"

e2e_log "PASS"
