#!/usr/bin/env bash
# The operator's status row of a 5250 session in a window with no window manager to show its
# caption, read as a screen reader reads it (AT-SPI): the cursor, the system's wait after Enter,
# the message-waiting light the demo host turns on and off, insert mode, an operator error with
# its code, the device name the host text asked for. A VT100 session in the same setting shows
# no such row.
source "$(dirname "$0")/lib.sh" "$@"
start_atspi_bus "$@"

status_row() { /usr/bin/python3 "$(dirname "$0")/operator_status.py" "$CORVANE_PID" 2>/dev/null; }
status_is() { [ "$(status_row)" = "$1" ]; }
expect_status() {
    wait_until 15 status_is "$1" || fail "$2: expected the status row \"$1\", actual \"$(status_row)\""
}

start_host --5250
start_corvane "tn5250:mydsp01@127.0.0.1:$HOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 20) || fail "no main window appeared"
expect_status "MYDSP01   06/53" "the sign-on panel"
type_text "$window" QSECOFR
send_keys "$window" Tab
type_text "$window" secret
expect_status "MYDSP01   07/59" "after the password"
send_keys "$window" Return
expect_status "MYDSP01   18/20" "the main menu"
type_text "$window" 5
send_keys "$window" Return
expect_status "MW Message waiting   MYDSP01   18/20" "option 5: the message light"
send_keys "$window" Insert
expect_status "INS Insert   MW Message waiting   MYDSP01   18/20" "insert mode"
send_keys "$window" Insert
type_text "$window" 6
send_keys "$window" Return
expect_status "MYDSP01   18/20" "option 6: the light off"
# A letter in the numeric option field: the operator error with its code.
type_text "$window" x
wait_until 15 eval '[[ "$(status_row)" == "X ERR "[0-9][0-9][0-9][0-9]"  Press Error reset   MYDSP01   18/20"* ]]' ||
    fail "the operator error: \"$(status_row)\""
stop_process "$CORVANE_PID"

# A VT100 session shows no status row.
start_demohost
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 20) || fail "no main window for the VT100 session"
wait_until 15 eval 'status_row; [ $? -eq 1 ]' || fail "the VT100 session: not readable over AT-SPI, or a status row: \"$(status_row)\""
stop_process "$CORVANE_PID"

e2e_log "PASS"
