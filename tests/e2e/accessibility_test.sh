#!/usr/bin/env bash
# Corvane as a screen reader meets it: a session bus of its own, the AT-SPI bus, Xvfb, and the
# demo host. accessibility_check.py (on the system's python3-pyatspi) finds the terminal, reads its
# text against the demo host's sign-on screen cell by cell, follows the caret through Tab and
# Shift+Tab, walks the menus and the dialogs for names and tab order, collects the text and
# caret events while the host draws its menu, and hears the message line: the host's message on
# row 24 and the two reading keys.
source "$(dirname "$0")/lib.sh" "$@"
start_atspi_bus "$@"

start_demohost
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window '^corvane' 20) || fail "no Corvane window"

head -n 24 "$(dirname "$0")/../ref/signon/screen" >"$E2E_TMP/signon.txt"
/usr/bin/python3 "$(dirname "$0")/accessibility_check.py" "$CORVANE_PID" "$window" "$E2E_TMP/signon.txt" ||
    fail "the accessibility check found faults (above)"
e2e_log "PASS"
