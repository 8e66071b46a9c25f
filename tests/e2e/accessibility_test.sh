#!/usr/bin/env bash
# Corvane as a screen reader meets it: a session bus of its own, the AT-SPI bus, Xvfb, and the
# demo host. accessibility_check.py (on the system's python3-pyatspi) finds the terminal, reads its
# text against the demo host's sign-on screen cell by cell, follows the caret through Tab and
# Shift+Tab, walks the menus and the dialogs for names and tab order, collects the text and
# caret events while the host draws its menu, and hears the message line: the host's message on
# row 24 and the two reading keys.
if [ -z "${CORVANE_A11Y_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 77; }
    CORVANE_A11Y_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$@"

[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

start_xvfb
export XDG_RUNTIME_DIR=$E2E_TMP/runtime
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
e2e_track $!

start_demohost
# A screen reader sets the bus's IsEnabled; without one running, Qt is told to bridge anyway.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window '^corvane' 20) || fail "no Corvane window"

head -n 24 "$(dirname "$0")/../ref/signon/screen" >"$E2E_TMP/signon.txt"
/usr/bin/python3 "$(dirname "$0")/accessibility_check.py" "$CORVANE_PID" "$window" "$E2E_TMP/signon.txt" ||
    fail "the accessibility check found faults (above)"
e2e_log "PASS"
