#!/usr/bin/env bash
# A telnet host from the command line: the demo host in its telnet mode negotiates the terminal
# type before it shows anything; Corvane answers, shows the sign-on panel with telnet: in the
# caption, and typed keys are echoed into the user field. Then telnets: against the demo host
# serving TLS and telnet together, trusting its certificate once. Then Enter pressed on the X
# display reaches a telnet host as CR NUL ESC [ A ESC [ B, and a raw host as the bare CR it
# always got.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# Waits until the caption is the status line of `host` with the cursor at `at` (RR/CC).
expect_at() {
    local window=$1 host=$2 at=$3 what=$4
    local prefix="corvane  Ver 3.4.0    $host  "
    wait_until 10 eval '[[ "$(caption '"$window"')" == "$prefix$at "* ]]' ||
        fail "$what: expected the status line of $host at $at, actual \"$(caption "$window")\""
}

start_host --telnet
host="telnet:127.0.0.1:$HOST_PORT"
start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
# The sign-on panel leaves the cursor in the user field, row 6 column 53.
expect_at "$window" "$host" 06/53 "the sign-on panel"
type_text "$window" abc
expect_at "$window" "$host" 06/56 "after typing abc"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

start_host --tls --telnet
host="telnets:localhost:$HOST_PORT"
start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared for $host"
wait_until 15 eval '[ "$(windows_of '"$CORVANE_PID"' | wc -l)" -ge 2 ]' || fail "Corvane asked nothing"
box=$(windows_of "$CORVANE_PID" | grep -v "^$window\$" | head -n1)
send_keys "$box" alt+y
expect_at "$window" "$host" 06/53 "the sign-on panel over TLS"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

# The test host asks for the terminal type at once and opens the screen in the same pass.
printf '\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\x18' >"$E2E_TMP/negotiate.bin"
asked="FF FB 18 FF FA 18 00 56 54 31 30 30 FF F0 58 1B 5B 44 20 1B 5B 44"
for mode in telnet raw; do
    if [ "$mode" = telnet ]; then
        start_testhost --send-file "$E2E_TMP/negotiate.bin" --send-after 0
        host="telnet:127.0.0.1:$TESTHOST_PORT"
        before=$asked
        enter="0D 00 1B 5B 41 1B 5B 42"
    else
        start_testhost
        host="127.0.0.1:$TESTHOST_PORT"
        before="58 1B 5B 44 20 1B 5B 44"
        enter="0D 1B 5B 41 1B 5B 42"
    fi
    start_corvane "$host"
    window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared for $host"
    wait_received_bytes "$(wc -w <<<"$before")" || fail "$mode: the host got \"$(testhost_received)\""
    assert_eq "$mode: before any key" "$before" "$(testhost_received)"
    send_keys "$window" Return
    wait_received_bytes "$(wc -w <<<"$before $enter")" || fail "$mode: Enter sent \"$(testhost_received)\""
    assert_eq "$mode: Enter on the wire" "$before $enter" "$(testhost_received)"
    stop_process "$CORVANE_PID"
    stop_process "$TESTHOST_PID"
done

e2e_log "PASS"
