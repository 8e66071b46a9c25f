#!/usr/bin/env bash
# Orca, the screen reader, reading a sign-on on the demo host: what it speaks is taken from its
# debug log (speech goes to speech-dispatcher's dummy module in a scratch HOME, so nothing is
# heard). Prints the SPEECH OUTPUT lines for the sign-on panel's title, the line at the cursor
# after a Tab, a message the host writes on row 24 while the cursor is elsewhere, and the
# message-line key (Ctrl+Shift+M), and says which of the four are missing. CORVANE_ORCA_LOG=FILE
# keeps Orca's whole debug log. Slow (Orca takes
# seconds to start), so it is a benchmark-style script and not part of make test.
#
#   bench/e2e/orca.sh BUILD_DIR
if [ -z "${CORVANE_ORCA_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "orca: not measured: dbus-run-session is missing" >&2; exit 0; }
    CORVANE_ORCA_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/setup.sh" "$1"

command -v orca >/dev/null || skip "orca is not installed"
command -v openbox >/dev/null || skip "openbox is not installed"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
[ -x /usr/lib/speech-dispatcher-modules/sd_dummy ] || skip "speech-dispatcher is not installed"

start_xvfb
openbox --config-file /etc/xdg/openbox/rc.xml >"$E2E_TMP/openbox.log" 2>&1 &
e2e_track $!
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
e2e_track $!

# A scratch HOME: Orca's settings and speech-dispatcher's, whose only output module is the dummy.
export HOME=$E2E_TMP/home XDG_CONFIG_HOME=$E2E_TMP/home/.config XDG_DATA_HOME=$E2E_TMP/home/.local/share
export XDG_RUNTIME_DIR=$E2E_TMP/runtime
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<'CONF'
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
LogDir "default"
CONF

LOG=$E2E_TMP/orca-debug.log
# In a session of its own: at its end Orca signals its whole process group.
setsid orca --replace --debug-file "$LOG" >"$E2E_TMP/orca.log" 2>&1 &
ORCA_PID=$!
e2e_track "$ORCA_PID"
wait_until 30 test -s "$LOG" || skip "Orca wrote no debug log"

start_demohost
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window '^corvane' 20) || fail "no Corvane window"

# Orca writes its debug log through a buffer: a step waits a few seconds for its line, and the
# four are judged on the whole log, read after Orca has ended.
said() { grep -c "SPEECH OUTPUT: .*$1" "$LOG" 2>/dev/null; }
step_until() {
    local pattern=$1 before=$2
    wait_until 5 eval '[ "$(said "'"$pattern"'")" -gt '"$before"' ]' || true
}

xdotool windowactivate --sync "$window" 2>/dev/null
step_until "Sign On" 0
send_keys "$window" Tab
step_until "Password" 0
send_keys "$window" BackSpace
type_text "$window" QUSER
send_keys "$window" Return
step_until "Demo Host Main Menu" 0
type_text "$window" XX
send_keys "$window" Return
step_until "Selection or command XX is not valid" 0
xdotool keydown ctrl keydown shift key m keyup shift keyup ctrl
step_until "Message line: Selection or command XX is not valid" 0
sleep 2 # the last step's speech, before Orca goes
stop_process "$ORCA_PID"

missing=()
check() {
    local what=$1 pattern=$2 line
    line=$(grep -m1 "SPEECH OUTPUT: .*$pattern" "$LOG")
    if [ -n "$line" ]; then
        e2e_log "$what: $line"
    else
        e2e_log "$what: NOT SPOKEN"
        missing+=("$what")
    fi
}
check "the sign-on panel's title" "Sign On"
check "the line at the cursor after a Tab" "Password"
check "a message on row 24" "'notification Selection or command XX is not valid"
check "the message-line key" "Message line: Selection or command XX is not valid"
[ -n "${CORVANE_ORCA_LOG:-}" ] && cp "$LOG" "$CORVANE_ORCA_LOG"
if [ ${#missing[@]} -eq 0 ]; then
    e2e_log "all four spoken"
else
    e2e_log "not spoken: ${missing[*]}"
fi
