#!/usr/bin/env bash
# The macro recorder in the built program against the demo host: Macro > "Record macro..." asks
# for a name, the caption shows REC and the grid a red dot while a sign-on and a menu choice are
# recorded, "Stop recording" adds the macro behind the old text of corvane.mac (kept byte for
# byte, its missing last line end included), with the file's LF line ends, a WAIT for the sign-on
# panel first and no password byte in it; the new macro, run from the Macro menu against a fresh
# demo host, asks for the password in a box that hides it (nothing can be copied out of it) and
# reaches the same screen.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

printf 'MACRO Old\nSEND x' >"$E2E_TMP/corvane.mac"
cp "$E2E_TMP/corvane.mac" "$E2E_TMP/old.mac"

# Alt+M, then until the Macro menu is up.
open_macro_menu() { open_menu "$window" alt+m; }

# Waits until the caption shows the host cursor at ROW/COL (as "06/53").
expect_cursor() {
    wait_until 10 eval 'caption "$window" | grep -q " '"$1"' "' ||
        fail "the cursor did not reach $1: caption \"$(caption "$window")\""
}

# Pure red pixels in the top-right part of the window, where the red dot stands.
red_pixels() {
    local file=$E2E_TMP/corner.png width
    import -window "$window" "$file" 2>/dev/null || return 1
    width=$(identify -format '%w' "$file")
    convert "$file" -crop "$((width / 4))x120+$((width - width / 4))+0" -depth 8 txt:- | grep -c '#FF0000' || true
}

# The window's pixels, as a checksum.
screen_sum() {
    import -window "$window" -depth 8 rgb:- 2>/dev/null | md5sum | cut -d' ' -f1
}

start_demohost
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
expect_cursor 06/53
assert_eq "red pixels before recording" 0 "$(red_pixels)"

# Macro > Reload macros, Old, then (below the bar) Record macro...
open_macro_menu
send_keys "$window" Down Down Return
dialog=$(wait_window '^Record macro$' 10) || fail "Record macro... asked for no name"
type_text "$dialog" "Sign on"
send_keys "$dialog" Return
wait_until 10 eval 'caption "$window" | grep -q " REC$"' || fail "no REC in the caption: \"$(caption "$window")\""
wait_until 10 eval '[ "$(red_pixels)" -gt 0 ]' || fail "no red dot over the grid while recording"

# The sign-on: the user echoed, Tab, the password not echoed (the cursor moves on), Enter; then
# option 1 and Enter, each step once the host has answered it.
type_text "$window" QSECOFR
expect_cursor 06/60
send_keys "$window" Tab
expect_cursor 07/53
type_text "$window" SECRET
expect_cursor 07/59
send_keys "$window" Return
expect_cursor 21/07
type_text "$window" 1
expect_cursor 21/08
send_keys "$window" Return
expect_cursor 01/01

open_macro_menu
send_keys "$window" Down Down Return
wait_until 10 grep -q 'MACRO Sign on' "$E2E_TMP/corvane.mac" || fail "Stop recording wrote no macro"
wait_until 10 eval '! caption "$window" | grep -q "REC"' || fail "REC stayed in the caption"
wait_until 10 eval '[ "$(red_pixels)" -eq 0 ]' || fail "the red dot stayed"

printf 'MACRO Old\nSEND x\nMACRO Sign on\nWAIT 01,37 Sign\nSEND QSECOFR\nSEND %%TAB\nINPUT Password\nSEND %%ENTER\nWAIT 01,02 MAIN\nSEND 1\nSEND %%ENTER\nWAIT 01,36 User\n\n' \
    >"$E2E_TMP/expected.mac"
cmp -s "$E2E_TMP/expected.mac" "$E2E_TMP/corvane.mac" ||
    fail "corvane.mac: expected $(od -c "$E2E_TMP/expected.mac" | tr -s ' '), actual $(od -c "$E2E_TMP/corvane.mac" | tr -s ' ')"
assert_eq "the old text ahead of the new macro" "$(od -An -tx1 "$E2E_TMP/old.mac")" \
    "$(head -c "$(stat -c %s "$E2E_TMP/old.mac")" "$E2E_TMP/corvane.mac" | od -An -tx1)"
grep -q SECRET "$E2E_TMP/corvane.mac" && fail "the password is in corvane.mac"
recorded=$(screen_sum)
e2e_log "the recorded screen: $recorded"

# A fresh demo host and a fresh program: the new macro is in the Macro menu, asks for the
# password and reaches the screen the recording ended on.
stop_process "$CORVANE_PID"
start_demohost
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window for the replay"
expect_cursor 06/53
open_macro_menu
send_keys "$window" Down Down Return
dialog=$(wait_window '^Sign on$' 15) || fail "the new macro asked for no password"
type_text "$dialog" SECRET
# Select all and copy: a password field gives nothing away. The copy, had it happened, is done
# before Return closes the box and the macro goes on to the menu.
send_keys "$dialog" ctrl+a ctrl+c Return
expect_cursor 01/01
for selection in clipboard primary; do
    copied=$(timeout 2 xclip -o -selection "$selection" 2>/dev/null || true)
    [ "$copied" != SECRET ] || fail "the password box let the password be copied ($selection): it shows what is typed"
done
# The macro ends once the last WAIT has seen its text: then the Cancel button is gone too.
wait_until 15 eval '[ "$(screen_sum)" = "$recorded" ]' || fail "the replay did not reach the recorded screen"
e2e_log "PASS"
