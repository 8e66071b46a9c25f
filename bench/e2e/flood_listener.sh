#!/usr/bin/env bash
# flood.sh with a screen reader's share of the work: a session bus of its own, the AT-SPI bus,
# accessibility on in the program, and an AT-SPI client (atspi_listener.py) registered for the
# text, caret and announcement events, counting them. The goals are flood.sh's: keys at p90 within
# 100 ms while the host floods.
#
#   bench/e2e/flood_listener.sh BUILD_DIR [--seconds N] [--presses N]
if [ -z "${CORVANE_LISTENER_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "flood_listener: not measured: no dbus-run-session" >&2; exit 0; }
    CORVANE_LISTENER_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/setup.sh" "$1"
shift
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

export XDG_RUNTIME_DIR=$E2E_TMP/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
e2e_track $!
/usr/bin/python3 "$(dirname "$0")/atspi_listener.py" "$E2E_TMP/listener.ready" >"$E2E_TMP/listener.out" 2>&1 &
listener=$!
e2e_track "$listener"
wait_until 20 test -s "$E2E_TMP/listener.ready" || skip "the AT-SPI listener did not register"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
bench_run flood --presses 50 "$@"
stop_process "$listener"
cat "$E2E_TMP/listener.out"
