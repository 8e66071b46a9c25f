#!/usr/bin/env bash
# corvane-run --serve driven by raw lines, as any program would drive it: a sign-on to the demo
# host over plain TCP, telnet and TLS (taken with --trust), a row read, a wait for a text that
# never comes (its time-limit reply names what the screen holds there), and quit. Each command
# is written only once the reply to the one before has been read.
set -u -o pipefail
RUN=${1:?usage: $0 CORVANE_RUN DEMOHOST}
DEMOHOST=${2:?usage: $0 CORVANE_RUN DEMOHOST}
TMP=$(mktemp -d "${TMPDIR:-/tmp}/corvane-serve-test.XXXXXX")
pids=()
cleanup() {
    code=$?
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$TMP"
    exit $code
}
trap cleanup EXIT

fail() {
    printf '[serve_test] FAIL: %s\n' "$*" >&2
    exit 1
}

# Starts a demo host with the given options; sets PORT (and FINGERPRINT for --tls) once it
# says it listens.
start_host() {
    local line
    exec {host_out}< <(exec "$DEMOHOST" "$@" 2>"$TMP/host.err")
    pids+=($!)
    read -r -t 30 -u "$host_out" line || fail "the demo host $* did not start"
    PORT=${line##*:}
    FINGERPRINT=$(sed -n 's/.*fingerprint //p' "$TMP/host.err")
}

# Sends one command line and reads its one reply into REPLY.
ask() {
    printf '%s\n' "$1" >&"${SERVE[1]}"
    read -r -t 30 -u "${SERVE[0]}" REPLY || fail "no reply to: $1"
}

# Fails unless the reply to COMMAND holds TEXT.
expect() {
    ask "$1"
    [[ $REPLY == *"$2"* ]] || fail "$1: expected a reply with [$2], got [${REPLY:0:600}]"
}

sign_on() {
    local host=$1
    shift
    coproc SERVE { exec env CORVANE_TEST_PASSWORD=s3cret "$RUN" --serve "$@" 2>"$TMP/serve.err"; }
    local serve_pid=$SERVE_PID
    expect "connect $host" '"ok":true'
    expect "wait-text Sign On 1 37 10" '"ok":true'
    expect "send QSECOFR" '"ok":true'
    expect "key TAB" '"ok":true'
    expect "send-env CORVANE_TEST_PASSWORD" '"ok":true'
    expect "key ENTER" '"ok":true'
    expect "wait-text Demo Host Main Menu 1 31 10" '"ok":true'
    expect "row 24" '"text":" Signed on as QSECOFR.'
    expect "cursor" '"row":21'
    expect "wait-text Sign On 1 37 0.3" '"error":"The time limit of 0.3 s passed: waiting for \"Sign On\" at row 1, column 37; the screen there holds \"ost Mai\"'
    [[ $REPLY == *'"exit":3'* ]] || fail "a time limit is exit 3: $REPLY"
    expect "wait-text Nowhere 0.3" 'waiting for \"Nowhere\" anywhere on the screen; the message line (row 24) holds \" Signed on as QSECOFR.\"'
    # A failed command leaves the session as it was.
    expect "frobnicate" '"error":"Unknown command frobnicate'
    expect "row 1" 'Demo Host Main Menu'
    expect "quit" '{"ok":true}'
    wait "$serve_pid" || fail "corvane-run --serve ended with $?"
    ! grep -q s3cret "$TMP/serve.err" || fail "the password showed on standard error"
}

start_host
sign_on "127.0.0.1:$PORT"

start_host --telnet
sign_on "telnet:127.0.0.1:$PORT"

start_host --tls
[ -n "$FINGERPRINT" ] || fail "the TLS demo host named no fingerprint"
# Without --trust the certificate is refused with exit class 5, and the session goes on.
coproc SERVE { exec "$RUN" --serve 2>"$TMP/serve.err"; }
serve_pid=$SERVE_PID
expect "connect tls:127.0.0.1:$PORT" '"exit":5'
[[ $REPLY == *"--trust"* ]] || fail "the refusal names --trust: $REPLY"
expect "quit" '{"ok":true}'
wait "$serve_pid" || fail "corvane-run --serve ended with $?"
sign_on "tls:127.0.0.1:$PORT" --trust "$FINGERPRINT"
echo "serve_test: plain, telnet and TLS sign-ons passed"
