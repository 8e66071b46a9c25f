#!/usr/bin/env bash
# A first start as the desktop entry makes it (corvane --profile default --connect-dialog, no host):
# the connect dialog opens over the window, and the host typed there is connected to. File >
# Disconnect then leaves "(not Connected)" in the caption. Without a window manager the window
# has the keyboard when it first shows: Ctrl+V pastes before any click.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
printf '\x18' >"$E2E_TMP/can.bin"
start_testhost --send-file "$E2E_TMP/can.bin"

# The desktop's start: no host, the profile's folder under the configuration home.
export XDG_CONFIG_HOME=$E2E_TMP/config
start_corvane --profile default --connect-dialog
dialog=$(wait_window '^Connect to AS/400$' 15) || fail "the connect dialog did not open at start-up"
window=$(xdotool search --onlyvisible --pid "$CORVANE_PID" --name '^Corvane$' | head -n1)
[ -n "$window" ] || fail "no main window beside the connect dialog"
# Typed with no focus given by the test: the dialog has the keyboard.
xdotool type --delay 30 "127.0.0.1:$TESTHOST_PORT"
xdotool key Return
wait_received_bytes 8 || fail "the host typed into the dialog was not connected to: $(testhost_received)"
wait_until 10 eval '[[ "$(caption "$window")" == *"127.0.0.1:$TESTHOST_PORT"*01/01* ]]' ||
    fail "the session did not come alive: caption \"$(caption "$window")\""
[ -f "$XDG_CONFIG_HOME/corvane/default/CORVANE.HST" ] || fail "the host list is not in the profile's folder"

# File > Disconnect, answered Yes: the caption says so, not the cursor of the screen that went.
remember_windows
send_keys "$window" alt+f Down Return
wait_until 10 eval '[ -n "$(new_windows)" ]' || fail "no Disconnect? box"
xdotool key alt+y
wait_until 10 eval '[ -z "$(new_windows)" ]' || fail "the Disconnect? box stayed"
expect_caption "$window" "corvane  Ver 3.4.0    127.0.0.1:$TESTHOST_PORT  (not Connected)" 10 \
    "the caption after File > Disconnect"
stop_process "$CORVANE_PID"

# Without a window manager: no click, no focus given by the test; Ctrl+V goes to the grid.
own_selection clipboard "pq"
rm -f "$TESTHOST_RECORD"
start_testhost --send-file "$E2E_TMP/can.bin"
xdotool mousemove 1279 1023
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "no greeting: $(testhost_received)"
xdotool key ctrl+v
wait_received_bytes 10 5 || fail "Ctrl+V before any click pasted nothing: $(testhost_received)"
assert_eq "the paste at the host" "70 71" "$(testhost_received | cut -d' ' -f9-)"
exit 0
