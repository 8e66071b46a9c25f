#!/usr/bin/env bash
# A SIGTERM or SIGHUP ends the window and corvane-run as their own exits do. The window closes its
# session as File > Exit does and exits with 0, its trace complete up to the disconnect record,
# also while a macro's INPUT box is open;
# corvane-run ends with 130 and names the signal and the running line, and still writes its screen
# and a trace that replays.
source "$(dirname "$0")/lib.sh" "$@"
REPLAY=$BUILD/corvane-replay
RUNNER=$BUILD/corvane-run

# The trace is complete: every line whole (a record cut short is refused by the replay), no
# record lost, and the replay shows the sign-on panel at one of its passes.
expect_complete_trace() {
    local trace=$1 what=$2
    [ "$(tail -c 2 "$trace" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$what: the trace's last line is cut short"
    ! grep -q ' lost ' "$trace" || fail "$what: the trace lost records"
    "$REPLAY" --each "$trace" >"$E2E_TMP/replayed" 2>"$E2E_TMP/replay.err" ||
        fail "$what: corvane-replay refused the trace: $(cat "$E2E_TMP/replay.err")"
    grep -q 'Sign On' "$E2E_TMP/replayed" || fail "$what: no pass of the trace shows the sign-on panel"
}

start_xvfb
start_demohost

for signal in TERM HUP; do
    trace=$E2E_TMP/window-$signal.trace
    start_corvane --trace "$trace" 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
    window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
    # The sign-on panel is in once the cursor stands in the user field.
    wait_until 10 eval 'caption "$window" | grep -q " 06/53 "' || fail "no sign-on panel: $(caption "$window")"
    kill -"$signal" "$CORVANE_PID"
    status=0
    timeout 10 tail --pid="$CORVANE_PID" -f /dev/null || fail "SIG$signal did not end the window"
    wait "$CORVANE_PID" || status=$?
    assert_eq "the window's exit status after SIG$signal" 0 "$status"
    last=$(tail -n 1 "$trace" | tr -d '\r')
    [[ $last =~ ^[0-9]+\ disconnect$ ]] || fail "SIG$signal: the trace does not end with the close: [$last]"
    expect_complete_trace "$trace" "window, SIG$signal"
done

# A SIGTERM while a macro's INPUT box is open: the box goes with the window.
printf 'MACRO Ask\nINPUT Password\nSEND never\n' >"$E2E_TMP/corvane.mac"
trace=$E2E_TMP/window-box.trace
start_corvane --trace "$trace" 127.0.0.1 Ask "$DEMOHOST_PORT"
wait_window '^Ask$' 15 >/dev/null || fail "the macro's INPUT box did not open"
kill -TERM "$CORVANE_PID"
timeout 10 tail --pid="$CORVANE_PID" -f /dev/null || fail "SIGTERM did not end the window while a box was open"
status=0
wait "$CORVANE_PID" || status=$?
assert_eq "the window's exit status after SIGTERM during a box" 0 "$status"
last=$(tail -n 1 "$trace" | tr -d '\r')
[[ $last =~ ^[0-9]+\ disconnect$ ]] || fail "SIGTERM during a box: the trace does not end with the close: [$last]"
grep -q ' send input ' "$trace" && fail "the INPUT box sent something when the window closed"
expect_complete_trace "$trace" "window, SIGTERM during a box"

# corvane-run, stopped in a WAIT that never comes true.
printf 'MACRO Hang\nWAIT 01,37 Sign On\nWAIT 24,01 Never shown\n' >"$E2E_TMP/corvane.mac"
(cd "$E2E_TMP" && exec env -u DISPLAY "$RUNNER" --trace run.trace --screen run.screen --json --timeout 60 \
    "127.0.0.1:$DEMOHOST_PORT" Hang) >"$E2E_TMP/run.out" 2>"$E2E_TMP/run.err" &
run_pid=$!
e2e_track "$run_pid"
wait_until 10 grep -q 'Sign On' "$E2E_TMP/run.trace" || fail "the runner's trace holds no sign-on panel"
kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
assert_eq "corvane-run's exit status after SIGTERM (stderr: $(cat "$E2E_TMP/run.err"))" 130 "$status"
grep -q "^corvane-run: 127.0.0.1:$DEMOHOST_PORT: Stopped by SIGTERM (line [12] of macro Hang" "$E2E_TMP/run.err" ||
    fail "corvane-run did not say what stopped it: $(cat "$E2E_TMP/run.err")"
grep -q 'Sign On' "$E2E_TMP/run.screen" || fail "corvane-run wrote no screen: $(cat "$E2E_TMP/run.screen")"
grep -q '"exit":130' "$E2E_TMP/run.out" || fail "no JSON report: $(cat "$E2E_TMP/run.out")"
expect_complete_trace "$E2E_TMP/run.trace" "corvane-run, SIGTERM"

e2e_log PASS
