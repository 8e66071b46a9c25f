#!/usr/bin/env bash
# corvane-key-to-pixels-local, the Corvane half of key_to_pixels_5250.sh, measures every press and
# counts what the window sent for it, against the demo host's sign-on panel. In the VT100 mode the
# host echoes what is typed, so each letter and each Backspace is one byte sent; in the 5250 mode
# the User field is edited in the window, so nothing at all is sent. Figures are the benchmark's
# business: only that each press was drawn is checked here.
source "$(cd "$(dirname "$0")/../../tests/e2e" && pwd)/lib.sh" "$@"

TOOL=$BUILD/bench/e2e/corvane-key-to-pixels-local
[ -x "$TOOL" ] || fail "no $TOOL (built with the benchmarks)"
start_xvfb

# measured HOST_PREFIX: the tool's line for 10 presses of Corvane connected to HOST_PREFIX{PORT}.
measured() {
    "$TOOL" --host-port "$HOST_PORT" --cursor 06/53 --workdir "$E2E_TMP" --presses 10 -- "$CORVANE" "$1{PORT}"
}

# expect LINE KEY VALUE WHAT
expect() {
    local got
    got=$(sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<" $1")
    [ "$got" = "$3" ] || fail "$4: expected $2=$3, the tool printed: $1"
}

start_host
line=$(measured "127.0.0.1:")
expect "$line" pixels_n 10 "the VT100 mode"
expect "$line" lost 0 "the VT100 mode"
expect "$line" sent_letters 10 "the VT100 mode"
expect "$line" sent_backspaces 10 "the VT100 mode"
stop_process "$HOST_PID"

if ! "$DEMOHOST" --help 2>&1 | grep -q -- --5250; then
    e2e_log "this corvane-demohost has no --5250: the 5250 mode is not measured"
    exit 0
fi
start_host --5250
line=$(measured "tn5250:127.0.0.1:")
expect "$line" pixels_n 10 "the 5250 mode"
expect "$line" lost 0 "the 5250 mode"
expect "$line" sent_letters 0 "the 5250 mode"
expect "$line" sent_backspaces 0 "the 5250 mode"
