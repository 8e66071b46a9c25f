#!/usr/bin/env bash
# A telnet host from the command line: the demo host in its telnet mode negotiates the terminal
# type before it shows anything; Corvane answers, shows the sign-on panel with telnet: in the
# caption, and typed keys are echoed into the user field. Then telnets: against the demo host
# serving TLS and telnet together, trusting its certificate once.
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

e2e_log "PASS"
