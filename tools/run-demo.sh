#!/usr/bin/env bash
# Runs Corvane against the demo host: `make run`, or tools/run-demo.sh BUILD_DIR [5250].
# With 5250 (`make run MODE=5250`) the demo host serves TN5250 and Corvane connects as tn5250:.
# tools/run-demo.sh --check-display only checks that there is a display to run on (make run does
# that before it builds anything).
# Starts BUILD_DIR/corvane-demohost on a free loopback port, runs BUILD_DIR/corvane connected to it
# in the foreground and stops the demo host when Corvane exits. Corvane runs in BUILD_DIR/run, a
# folder of its own: the configuration, host list and capture files it writes stay there, out of
# the source tree, and a corvane.mac put there is its macro file. When that folder has none, the
# package's example corvane.mac is put there first, so the Macro menu has macros to try; one that is
# there is never replaced.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)

check_display() {
    local problem=""
    if [ -z "${DISPLAY:-}" ]; then
        problem="no display: DISPLAY is empty"
    elif command -v xdpyinfo >/dev/null && ! timeout 3 xdpyinfo >/dev/null 2>&1; then
        problem="the display $DISPLAY does not answer"
    fi
    if [ -n "$problem" ]; then
        echo "run-demo.sh: $problem. Corvane is a desktop program and needs an X display" >&2
        echo "(run it from a desktop session, or over ssh -X). To try it headless: xvfb-run make run" >&2
        exit 1
    fi
}

if [ "${1:-}" = "--check-display" ]; then
    check_display
    exit 0
fi

build=$(cd "${1:?usage: tools/run-demo.sh BUILD_DIR [5250] | --check-display}" && pwd)
mode=${2:-}
case "$mode" in
"") host_options=(); prefix="" ;;
5250) host_options=(--5250); prefix="tn5250:" ;;
*)
    echo "run-demo.sh: unknown mode '$mode': leave it out for the VT100 mode, or give 5250." >&2
    exit 1
    ;;
esac
corvane=$build/corvane
demohost=$build/corvane-demohost
workdir=$build/run

check_display
for program in "$corvane" "$demohost"; do
    if [ ! -x "$program" ]; then
        echo "run-demo.sh: $program is missing; build first (make build)." >&2
        exit 1
    fi
done

out=$(mktemp "${TMPDIR:-/tmp}/corvane-demohost.XXXXXX")
"$demohost" "${host_options[@]}" --port 0 >"$out" &
host_pid=$!
cleanup() {
    kill "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
    rm -f "$out"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

port=""
for _ in $(seq 50); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$out")
    [ -n "$port" ] && break
    if ! kill -0 "$host_pid" 2>/dev/null; then
        echo "run-demo.sh: the demo host did not start." >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "run-demo.sh: the demo host did not report its port." >&2
    exit 1
fi

mkdir -p "$workdir"
if [ ! -e "$workdir/corvane.mac" ] && [ ! -L "$workdir/corvane.mac" ]; then
    cp "$source_dir/packaging/corvane.mac" "$workdir/corvane.mac"
    echo "The example macros of packaging/corvane.mac are in $workdir/corvane.mac." >&2
fi
# The demo host goes to the top of the host list of this folder, so File > Connect finds it again
# after a sign-off. Written like the connect dialog writes it: to a temporary file renamed over the
# list, with CR LF line ends, the same name in another letter case dropped.
entry="${prefix}127.0.0.1:$port"
list="$workdir/CORVANE.HST"
tmp=$(mktemp "$workdir/CORVANE.HST.XXXXXX")
{
    printf '%s\r\n' "$entry"
    if [ -f "$list" ]; then
        tr -d '\r' <"$list" | grep -vixF -- "$entry" | sed '/^[[:space:]]*$/d; s/$/\r/' || true
    fi
} >"$tmp"
mv -f "$tmp" "$list"

echo "Demo host on $entry; starting Corvane in $workdir." >&2
status=0
if [ -n "$prefix" ]; then
    (cd "$workdir" && exec "$corvane" "$entry") || status=$?
else
    (cd "$workdir" && exec "$corvane" 127.0.0.1 '*NONE' "$port") || status=$?
fi
exit "$status"
