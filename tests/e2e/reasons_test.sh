#!/usr/bin/env bash
# The boxes of a connection that goes wrong, on a real X display (their texts are checked by the
# integration tests; X shows no label text): a TLS host text for a plain host is answered at once,
# long before the handshake's 10 seconds; a raw host text for a telnet server ends at once with
# the advice to use telnet:, nothing of its negotiation drawn; a No to the trust question leaves no second box,
# so File > Connect opens its dialog at once.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# Waits for a second window of Corvane (a box) and prints its id.
wait_box() {
    local main=$1 timeout=${2:-10}
    wait_until "$timeout" eval '[ "$(windows_of '"$CORVANE_PID"' | wc -l)" -ge 2 ]' || return 1
    windows_of "$CORVANE_PID" | grep -v "^$main\$" | head -n1
}

# A plain host that speaks first, as a telnet server does, with three bytes (fewer than a TLS
# record header) and then nothing: the answer comes at once, not after the handshake's limit.
printf '\xff\xfd\x18' >"$E2E_TMP/do-ttype.bin"
start_testhost --send-file "$E2E_TMP/do-ttype.bin" --send-after 0
host="tls:127.0.0.1:$TESTHOST_PORT"
start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
wait_box "$window" 5 >/dev/null || fail "no box within 5 seconds for $host"
assert_eq "caption with the box up" "corvane  Ver 3.4.0    $host  (not Connected)" "$(caption "$window")"
stop_process "$CORVANE_PID"

stop_process "$TESTHOST_PID"

# A raw host text for a telnet server that opens as inetutils telnetd does (DO TERMINAL-TYPE,
# TERMINAL-SPEED, X-DISPLAY-LOCATION, NEW-ENVIRON): the session ends at once with one box that
# names the telnet: text, and none of the negotiation was drawn (the screen beside the cursor's
# cell is one colour).
printf '\xff\xfd\x18\xff\xfd\x20\xff\xfd\x23\xff\xfd\x27' >"$E2E_TMP/telnetd.bin"
start_testhost --send-file "$E2E_TMP/telnetd.bin" --send-after 0
start_corvane "127.0.0.1:$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared for the raw session"
box=$(wait_box "$window" 10) || fail "no advice for a raw session to a telnet server"
expect_caption "$window" "corvane  Ver 3.4.0    127.0.0.1:$TESTHOST_PORT  (not Connected)" 5 \
    "caption beside the advice"
# OK closes the box, and no other follows.
send_keys "$box" Return
wait_until 5 eval '[ "$(windows_of '"$CORVANE_PID"' | wc -l)" -eq 1 ]' || fail "the advice did not close"
measure_cells "$window"
screenshot "$window" "$E2E_TMP/raw-telnet.png"
colours=$(convert "$E2E_TMP/raw-telnet.png" -crop "$((CELL_W * 79))x$((CELL_H * 24))+$CELL_W+$VIEW_TOP" \
    -format %k info:)
assert_eq "colours of the screen after the advice" 1 "$colours"
send_keys "$window" alt+f Return
wait_window '^Connect to AS/400$' 10 >/dev/null || fail "File > Connect opened no dialog after the advice"
stop_process "$CORVANE_PID"
stop_process "$TESTHOST_PID"

# No to the trust question: the session ends without a box, so the menu works at once.
start_host --tls
host="tls:localhost"
start_corvane "$host" '*NONE' "$HOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared for $host"
box=$(wait_box "$window" 15) || fail "Corvane asked nothing"
send_keys "$box" alt+n
expect_caption "$window" "corvane  Ver 3.4.0    $host  (not Connected)" 10 "caption after No"
send_keys "$window" alt+f Return
dialog=$(wait_window '^Connect to AS/400$' 10) ||
    fail "File > Connect opened no dialog after No (windows: $(windows_of "$CORVANE_PID" | wc -l))"
assert_eq "windows after No and File > Connect" 2 "$(windows_of "$CORVANE_PID" | wc -l)"
stop_process "$CORVANE_PID"

e2e_log "PASS"
