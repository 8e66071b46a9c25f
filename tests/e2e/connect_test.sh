#!/usr/bin/env bash
# Connecting from the command line: the greeting is the first thing the host receives, the caption
# is the title prefix while connecting, the status line once data has arrived, and the prefix with
# "(not Connected)" when the port is refused.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# The host answers only when told, so the connecting caption can be read first.
printf '\xff\xfb\x01\x18READY\x07' >"$E2E_TMP/answer.bin"
start_testhost --send-file "$E2E_TMP/answer.bin" --send-on-signal
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"

prefix='corvane  Ver 3.4.0    127.0.0.1  '
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
expect_caption "$window" "$prefix" 5 "caption while connecting"
# The task-bar text is the host, kept apart from the caption.
icon=$(xprop -id "$window" _NET_WM_ICON_NAME 2>/dev/null)
assert_eq "task-bar text" '_NET_WM_ICON_NAME(UTF8_STRING) = "127.0.0.1"' "$icon"

wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"
assert_prefix "first bytes at the host" "58 1B 5B 44 20 1B 5B 44" "$(testhost_received)"
assert_eq "bytes at the host before any key" "58 1B 5B 44 20 1B 5B 44" "$(testhost_received)"

# Noise, CAN, five characters and a bell in one pass of 10 bytes: cursor at row 1, column 6, one
# bell, last receive 10, no mark.
kill -USR1 "$TESTHOST_PID"
expect_caption "$window" "${prefix}01/06     1 10     " 10 "status line after the first data"

stop_process "$CORVANE_PID"

# A refused connection.
port=$(refused_port)
start_corvane 127.0.0.1 '*NONE' "$port"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
expect_caption "$window" "${prefix}(not Connected)" 10 "caption after a refused connect"
stop_process "$CORVANE_PID"

# A host that does not answer: while the connect waits its 3 seconds, the window lives. Its File
# menu opens within 100 ms, the attempt still under way.
blocked_file=$E2E_TMP/blocked.port
"$TESTHOST" --port-file "$blocked_file" --blocked --timeout 60 >"$E2E_TMP/blocked.log" 2>&1 &
blocked_pid=$!
e2e_track "$blocked_pid"
if ! wait_until 10 test -s "$blocked_file"; then
    wait "$blocked_pid"
    [ $? -eq 3 ] && skip "this kernel answers connects to a full accept queue"
    fail "corvane-testhost --blocked wrote no port"
fi
start_corvane 127.0.0.1 '*NONE' "$(cat "$blocked_file")"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
before=$(windows_of "$CORVANE_PID" | wc -l)
pressed=$(date +%s%3N)
xdotool key alt+f
wait_until 5 eval '[ "$(windows_of "$CORVANE_PID" | wc -l)" -gt '"$before"' ]' ||
    fail "the File menu did not open while connecting"
ms=$(($(date +%s%3N) - pressed))
e2e_log "the File menu opened $ms ms after Alt+F, while connecting"
assert_eq "caption while the menu is open" "$prefix" "$(caption "$window")"
[ "$ms" -le 100 ] || fail "the File menu took $ms ms to open while connecting (at most 100)"
xdotool key Escape
expect_caption "$window" "${prefix}(not Connected)" 10 "caption after the 3 seconds"
stop_process "$CORVANE_PID"

e2e_log "PASS"
