#!/usr/bin/env bash
# A secure session from the command line against the demo host serving TLS with the self-signed
# certificate it makes at start: Corvane asks once whether to trust it, shows the sign-on panel
# after Yes with the host text and its tls: in the caption, and connects without asking the next
# time. Then a plain session over IPv6 with the port in the host text.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# Starts the demo host with the given options; sets HOST_PID and HOST_PORT.
start_host() {
    local out=$E2E_TMP/demohost-$#.log
    "$DEMOHOST" --port 0 "$@" >"$out" 2>&1 &
    HOST_PID=$!
    e2e_track "$HOST_PID"
    wait_until 10 grep -q '^listening on ' "$out" || fail "corvane-demohost $* did not listen"
    HOST_PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out" | head -n1)
}

# Waits until the caption is the status line of a session with the given host text.
expect_status_line() {
    local window=$1 host=$2 what=$3
    local prefix="corvane  Ver 3.4.0    $host  "
    wait_until 10 eval '[[ "$(caption '"$window"')" == "$prefix"[0-9][0-9]/[0-9][0-9]* ]]' ||
        fail "$what: expected the status line of $host, actual \"$(caption "$window")\""
}

start_host --tls
host="tls:localhost"
start_corvane "$host" '*NONE' "$HOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"

# The question is a second window of the program; No is its default, so Yes is chosen by its key.
wait_until 15 eval '[ "$(windows_of '"$CORVANE_PID"' | wc -l)" -ge 2 ]' || fail "Corvane asked nothing"
box=$(windows_of "$CORVANE_PID" | grep -v "^$window\$" | head -n1)
send_keys "$box" alt+y
expect_status_line "$window" "$host" "after Yes"
grep -q "^localhost $HOST_PORT " "$E2E_TMP/CORVANE.TRUST" || fail "CORVANE.TRUST does not hold localhost $HOST_PORT"
stop_process "$CORVANE_PID"

# The next start takes the trusted certificate without a question.
start_corvane "$host" '*NONE' "$HOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared the second time"
expect_status_line "$window" "$host" "the second time"
assert_eq "windows of the second start" 1 "$(windows_of "$CORVANE_PID" | wc -l)"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

# Plain over IPv6.
start_host --listen ::1
host="[::1]:$HOST_PORT"
start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared for $host"
expect_status_line "$window" "$host" "over IPv6"
stop_process "$CORVANE_PID"

e2e_log "PASS"
