#!/usr/bin/env bash
# Macros on a 5250 session through corvane-run against the demo host's TN5250 side: GOTO moves
# the 5250 cursor and sends nothing, INPUT's answer and SEND's text are typed where it is, WAIT
# reads the decoded screen (the error line too). corvane-replay plays the run's trace to the screen
# and cursor the run ended with. A tn5250: host that does not start a 5250 session ends the run
# with exit 2 and the reason. No display is needed.
source "$(dirname "$0")/lib.sh" "$@"

REPLAY=$BUILD/corvane-replay
RUN=$BUILD/corvane-run


# The sign-on with the password typed first, through GOTO, then the user; a bad option and the
# error line it brings.
cat >"$E2E_TMP/corvane.mac" <<'MAC'
MACRO Around
WAIT 01,37 Sign On
GOTO 07,53
INPUT Password
GOTO 06,53
SEND QSECOFR
SEND %ENTER
WAIT 01,31 Demo Host Main Menu
SEND 7
SEND %ENTER
WAIT 24,02 Option 7 is not valid.
MAC

# Runs the macro against a new demo host with the options given; sets LOG (the host's record log).
run_around() {
    local name=$1
    shift
    LOG=$E2E_TMP/$name-records.log
    start_host --5250 --record-log "$LOG"
    (cd "$E2E_TMP" && "$RUN" --timeout 20 --input secret --trace "$name.trace" --screen "$name.screen" --json \
        "$@" "tn5250:127.0.0.1:$HOST_PORT" Around) >"$E2E_TMP/$name.json" 2>"$E2E_TMP/$name.err" ||
        fail "the macro did not run to its end ($name): $(cat "$E2E_TMP/$name.err")"
    wait_until 10 grep -q '^# signed on as QSECOFR' "$LOG" || fail "the host saw no sign-on ($name)"
    stop_process "$HOST_PID"
}

run_around keys --trace-keys
# The Query Reply, then Enter with the cursor where SEND left it (row 6, column 60) and both fields
# in the format table's order, then Enter with option 7: GOTO sent nothing of its own.
expected=$(
    records "$LOG" | head -n1
    record "06 3C F1 11 06 35 D8E2C5C3D6C6D9 11 07 35 A285839985A3"
    record "12 15 F1 11 12 14 F7"
)
assert_eq "the records of the macro" "$expected" "$(records "$LOG")"
screen=$(cat "$E2E_TMP/keys.screen")
assert_eq "the error line WAIT read" "$(printf '%-80s' " Option 7 is not valid.")" "$(sed -n 24p <<<"$screen")"
assert_eq "the option typed by SEND" "$(printf '%-80s' " Option . . . . .  7")" "$(sed -n 18p <<<"$screen")"
grep -q '"cursor":{"col":21,"row":18}' "$E2E_TMP/keys.json" ||
    fail "the run's cursor: $(grep -o '"cursor":{[^}]*}' "$E2E_TMP/keys.json")"
grep -q ' send cursor-move' "$E2E_TMP/keys.trace" && fail "a GOTO was sent: $(grep ' send cursor-move' "$E2E_TMP/keys.trace")"

# The replay: the same screen and the same cursor, typed fields included.
replayed=$("$REPLAY" "$E2E_TMP/keys.trace" 2>"$E2E_TMP/replay.err") ||
    fail "corvane-replay failed: $(cat "$E2E_TMP/replay.err")"
assert_eq "the replayed screen" "$screen" "$(head -n 24 <<<"$replayed")"
assert_eq "the replayed cursor" "cursor 18,21" "$(sed -n 25p <<<"$replayed")"
assert_eq "what the replay said" "" "$(cat "$E2E_TMP/replay.err")"

# Without --trace-keys the trace holds no typed text: no password, no user name in what was sent
# or typed; the replay says that the fields lack it.
run_around redacted
if grep -E ' (send|local) ' "$E2E_TMP/redacted.trace" | grep -qi 'secret\|QSECOFR\|A285839985A3\|\\xa2\\x85\\x83'; then
    fail "typed text is in the trace: $(grep -E ' (send|local) ' "$E2E_TMP/redacted.trace" | grep -i 'secret\|QSECOFR')"
fi
grep -q ' local input redacted' "$E2E_TMP/redacted.trace" || fail "the INPUT answer is not in the trace as redacted"
replayed=$("$REPLAY" "$E2E_TMP/redacted.trace" 2>"$E2E_TMP/replay.err") ||
    fail "corvane-replay failed: $(cat "$E2E_TMP/replay.err")"
assert_contains "what the replay said" "is not in the trace (it was made without --trace-keys)" \
    "$(cat "$E2E_TMP/replay.err")"
assert_eq "the replayed error line" "$(sed -n 24p "$E2E_TMP/redacted.screen")" "$(sed -n 24p <<<"$replayed")"

# Hosts that do not start a 5250 session: one that asks for the terminal type and then sends a
# VT100 screen, and one that refuses BINARY and hangs up. Each run ends at once with exit 2.
not5250() {
    local what=$1 bytes=$2 reason=$3
    shift 3
    printf "$bytes" >"$E2E_TMP/host.bin"
    start_testhost --send-file "$E2E_TMP/host.bin" --send-after 0 "$@"
    local status=0
    (cd "$E2E_TMP" && "$RUN" --timeout 20 "tn5250:127.0.0.1:$TESTHOST_PORT" Around) >/dev/null \
        2>"$E2E_TMP/not5250.err" || status=$?
    assert_eq "the exit of a run against $what" 2 "$status"
    assert_contains "the message of a run against $what" \
        "Unable to connect to tn5250:127.0.0.1:$TESTHOST_PORT: The host did not start a 5250 session: $reason" \
        "$(cat "$E2E_TMP/not5250.err")"
    stop_process "$TESTHOST_PID"
}
ask_type='\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0'
not5250 "a VT100 host" "$ask_type"'\x1b[2J\x1b[1;1HSign On' \
    "it never asked for BINARY or END-OF-RECORD; it sent a VT100 screen instead."
not5250 "a host refusing BINARY" "$ask_type"'\xff\xfd\x19\xff\xfb\x19\xff\xfc\x00\xff\xfe\x00' \
    "it refused BINARY; then it closed the connection." --close-after 19

e2e_log "PASS"
