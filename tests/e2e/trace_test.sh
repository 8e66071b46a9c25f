#!/usr/bin/env bash
# A traced session against the demo host: a sign-on with a user name and a password typed on the
# keyboard, the menu and the list of active jobs. The trace holds no typed byte, and replaying it
# prints exactly the screen the window showed at its end (its screen capture) and its cursor.
# With --trace-keys the typed bytes are kept. A trace file that was there, readable by others, is
# replaced by one only its owner reads. A run of typed characters is one record without a count,
# so the trace shows neither the password's length nor its timing. A trace file that cannot be
# created is reported in a box and the session goes on.
source "$(dirname "$0")/lib.sh" "$@"
REPLAY=$BUILD/corvane-replay

start_xvfb
start_host

password='Pw9sEcret'
user='qsecofr'

# Runs a traced session with the given trace options; leaves the window's last screen in
# CORVANE.SCR and the trace in $trace.
traced_session() {
    trace=$E2E_TMP/session.trace
    rm -f "$trace" "$E2E_TMP/CORVANE.SCR"
    # An old trace that everyone may read: its mode must not carry over to the new one.
    echo x >"$trace"
    chmod 666 "$trace"
    start_corvane "$@" --trace "$trace" 127.0.0.1 '*NONE' "$HOST_PORT"
    window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
    wait_until 10 grep -q 'Sign On' "$trace" || fail "the trace holds no sign-on panel"
    type_text "$window" "$user"
    send_keys "$window" Tab
    type_text "$window" "$password"
    send_keys "$window" Return
    wait_until 10 grep -q 'Main Menu' "$trace" || fail "no menu after the sign-on"
    type_text "$window" 6
    send_keys "$window" Return
    wait_until 10 grep -q 'Subsystem/Job' "$trace" || fail "no list of active jobs"
    # The status line shows the cursor once the last pass is in.
    wait_until 10 eval 'caption "$window" | grep -q "Ver 3.4.0.*[0-9][0-9]/[0-9][0-9]"'
    shown_cursor=$(caption "$window" | sed -n 's|.*  \([0-9][0-9]\)/\([0-9][0-9]\) .*|\1,\2|p')
    open_menu "$window" alt+e
    xdotool key s
    wait_until 5 test -s "$E2E_TMP/CORVANE.SCR" || fail "Edit > Capture screen wrote nothing"
    # File > Exit: the trace is complete when the program has ended.
    open_menu "$window" alt+f
    xdotool key x
    wait_until 10 eval '! kill -0 '"$CORVANE_PID"' 2>/dev/null' || fail "File > Exit did not end Corvane"
}

traced_session
head -n1 "$trace" | grep -q $'^corvane-trace 2 typed=redacted\r$' || fail "header: $(head -n1 "$trace")"
assert_eq "the mode of a trace that replaced a file others could read" 600 "$(stat -c %a "$trace")"
grep -q "$password" "$trace" && fail "the password is in the trace"
grep ' send ' "$trace" | grep -qi "$user" && fail "the typed user name is in a send record"
grep -q ' send typed [0-9]' "$trace" && fail "a redacted send gives its count: $(grep -m1 ' send typed [0-9]' "$trace")"
# Typed characters with nothing between them are one record: two in a row are never written.
# (The demo host moves the cursor after each character of the password, as IBM i does; those
# passes are the host's and stand in the trace as it sent them.)
doubled=$(awk '/ send typed redacted/ { if (previous) n++; previous = 1; next } { previous = 0 } END { print n + 0 }' "$trace")
assert_eq "typed records in a row" 0 "$doubled"
grep -q ' send typed redacted' "$trace" || fail "no typed record in the trace"
grep -q ' send greeting 8 "X\\x1b\[D \\x1b\[D"' "$trace" || fail "the greeting is not in the trace as sent"
grep -q ' send key ' "$trace" || fail "no key in the trace"
grep -q ' open raw "127.0.0.1"' "$trace" || fail "no open record"

replayed=$("$REPLAY" "$trace") || fail "corvane-replay failed on the trace"
assert_eq "replayed screen against the window's capture" "$(tr -d '\r' <"$E2E_TMP/CORVANE.SCR")" \
    "$(head -n 24 <<<"$replayed")"
cursor=$(sed -n 's/^cursor \([0-9]*\),\([0-9]*\)$/\1 \2/p' <<<"$replayed")
assert_eq "replayed cursor against the status line" "$shown_cursor" "$(printf '%02d,%02d' $cursor)"

# With --trace-keys what was typed stays.
traced_session --trace-keys
head -n1 "$trace" | grep -q 'typed=kept' || fail "header with --trace-keys: $(head -n1 "$trace")"
grep -q " send typed 1 \"${password:0:1}\"" "$trace" || fail "the typed bytes are not kept"

# A trace that cannot be created: a box says why, and the session goes on.
start_corvane --trace "$E2E_TMP/no/such/folder/t" 127.0.0.1 '*NONE' "$HOST_PORT"
wait_until 15 eval '[ -n "$(windows_of '"$CORVANE_PID"')" ]' || fail "Corvane showed nothing"
box=$(windows_of "$CORVANE_PID" | head -n1)
send_keys "$box" Return
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window after the trace box"
wait_until 10 eval 'caption "$window" | grep -q "[0-9][0-9]/[0-9][0-9]"' || fail "the session did not go on"
stop_process "$CORVANE_PID"

e2e_log "PASS"
