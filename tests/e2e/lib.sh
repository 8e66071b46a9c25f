# Shared helpers of the end-to-end tests, sourced by each tests/e2e/*_test.sh:
#
#   source "$(dirname "$0")/lib.sh" "$@"    # $1: the build directory
#
# Gives BUILD (the build directory), CORVANE, TESTHOST and DEMOHOST (the programs), E2E_TMP (a
# scratch directory, also the programs' working directory) and helpers to start Xvfb, the hosts
# and Corvane, find windows, read captions, press keys, take screenshots and compare. Everything
# started through these helpers is stopped, and the scratch directory removed, when the test ends.
# The helpers print what they expected and what they found before failing.

set -u -o pipefail

BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
CORVANE=$BUILD/corvane
TESTHOST=$BUILD/corvane-testhost
DEMOHOST=$BUILD/corvane-demohost
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/corvane-e2e.XXXXXX")
E2E_NAME=$(basename "$0" .sh)
E2E_PIDS=()
E2E_FAILED=0

e2e_log() { printf '[%s] %s\n' "$E2E_NAME" "$*" >&2; }

e2e_cleanup() {
    local status=$?
    local pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for f in "$E2E_TMP"/*.log "$E2E_TMP"/*.rec; do
            [ -s "$f" ] || continue
            e2e_log "--- $(basename "$f")"
            sed 's/^/    /' "$f" >&2
        done
    fi
    rm -rf "$E2E_TMP"
    exit "$status"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

fail() {
    e2e_log "FAIL: $*"
    exit 1
}

skip() {
    e2e_log "SKIP: $*"
    exit 77
}

# Remembers a background process to be stopped at the end.
e2e_track() { E2E_PIDS+=("$1"); }

# Stops one process started by these helpers, now.
stop_process() {
    # A window of the program can outlive it for a moment in the X server (its last requests are
    # read after its end): a program started next must not find that window by its caption.
    local windows="" w
    [ -n "${DISPLAY:-}" ] && windows=$(windows_of "$1")
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    for w in $windows; do
        wait_until 10 eval '! xwininfo -id "'"$w"'" >/dev/null 2>&1' || e2e_log "window $w outlived its program"
    done
    return 0
}

# Waits until a command succeeds: wait_until SECONDS COMMAND... (polls every 0.1 s).
wait_until() {
    local timeout=$1
    shift
    local end=$((SECONDS + timeout))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# --- X server -------------------------------------------------------------------------------------

# Starts Xvfb on a display number it picks itself (-displayfd) and exports DISPLAY once the server
# answers xdpyinfo.
start_xvfb() {
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    local fdfile=$E2E_TMP/display
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >"$E2E_TMP/xvfb.log" 2>&1 &
    e2e_track $!
    wait_until 10 test -s "$fdfile" || skip "Xvfb did not start"
    export DISPLAY=:$(head -n1 "$fdfile")
    wait_until 10 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY does not answer xdpyinfo"
    e2e_log "Xvfb on $DISPLAY"
}

# Gives the test what a screen reader meets: runs the test again inside a D-Bus session of its own
# (so nothing reaches the desktop's bus), then starts Xvfb and the AT-SPI bus, and tells Qt to
# bridge its widgets to AT-SPI although no screen reader is there to ask for it. Call it at the
# start, with the test's arguments: start_atspi_bus "$@".
start_atspi_bus() {
    if [ -z "${CORVANE_A11Y_BUS:-}" ]; then
        command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
        # exec ends this shell without its EXIT trap: the scratch directory goes first.
        trap - EXIT
        rm -rf "$E2E_TMP"
        CORVANE_A11Y_BUS=1 exec dbus-run-session -- bash "$0" "$@"
    fi
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"

    start_xvfb
    export XDG_RUNTIME_DIR=$E2E_TMP/runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
    e2e_track $!
    # A screen reader sets the bus's IsEnabled; without one running, Qt is told to bridge anyway.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    # The checks import their helpers from the source tree, which stays free of compiled copies.
    export PYTHONDONTWRITEBYTECODE=1
}

# --- hosts ----------------------------------------------------------------------------------------

# Starts corvane-testhost with the given options (besides --port-file) and sets TESTHOST_PORT,
# TESTHOST_PID and TESTHOST_RECORD (the record file, always written).
start_testhost() {
    local portfile=$E2E_TMP/testhost.port
    TESTHOST_RECORD=$E2E_TMP/testhost.rec
    rm -f "$portfile"
    "$TESTHOST" --port-file "$portfile" --record "$TESTHOST_RECORD" --timeout 120 "$@" \
        >"$E2E_TMP/testhost.log" 2>&1 &
    TESTHOST_PID=$!
    e2e_track "$TESTHOST_PID"
    wait_until 10 test -s "$portfile" || fail "corvane-testhost wrote no port"
    TESTHOST_PORT=$(cat "$portfile")
}

# Every byte the test host has received, as hex ("58 1B 5B ..."), all reads of all connections.
testhost_received() {
    grep -v '^#' "$TESTHOST_RECORD" 2>/dev/null | cut -d' ' -f2- | tr '\n' ' ' | sed 's/  */ /g; s/ $//'
}

# Waits until the test host has received at least the given number of bytes.
wait_received_bytes() {
    local want=$1 timeout=${2:-10}
    wait_until "$timeout" eval '[ "$(testhost_received | wc -w)" -ge '"$want"' ]'
}

# A fence at the host: presses z in a window whose grid has the focus and waits until the host has
# it, so every byte the window sent before is in the record. Tests use no other 7A byte, so
# testhost_unfenced can take the fences out again.
host_fence() {
    local window=$1 fences
    fences=$(testhost_received | tr ' ' '\n' | grep -c '^7A$')
    send_keys "$window" z
    wait_until 10 eval '[ "$(testhost_received | tr " " "\n" | grep -c "^7A$")" -gt '"$fences"' ]' ||
        fail "the fence key never reached the host: $(testhost_received)"
}

# What the test host received, without the fences.
testhost_unfenced() {
    testhost_received | tr ' ' '\n' | grep -v '^7A$' | tr '\n' ' ' | sed 's/ $//'
}

# Makes xclip the owner of a selection (primary or clipboard) holding TEXT, and waits until it is:
# on a busy machine xclip takes a while to start, and a paste before that would ask the old owner.
own_selection() {
    local selection=$1 text=$2
    printf '%s' "$text" | xclip -quiet -selection "$selection" -i >/dev/null 2>&1 &
    e2e_track $!
    wait_until 10 eval '[ "$(timeout 2 xclip -o -selection "$selection" | od -An -tx1)" = "$(printf "%s" "$text" | od -An -tx1)" ]' ||
        fail "xclip did not take the $selection selection"
}

# Opens a menu of the main window by its Alt key and waits until its popup is shown.
open_menu() {
    local window=$1 key=$2 before
    before=$(windows_of "$CORVANE_PID" | wc -l)
    send_keys "$window" "$key"
    wait_until 5 eval '[ "$(windows_of "$CORVANE_PID" | wc -l)" -gt '"$before"' ]' ||
        fail "$key did not open its menu"
}

# Starts corvane-demohost on a free port and sets DEMOHOST_PORT and DEMOHOST_PID.
start_demohost() {
    local out=$E2E_TMP/demohost.log
    "$DEMOHOST" --port 0 >"$out" 2>&1 &
    DEMOHOST_PID=$!
    e2e_track "$DEMOHOST_PID"
    wait_until 10 grep -q '^listening on 127\.0\.0\.1:' "$out" || fail "corvane-demohost did not listen"
    DEMOHOST_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out" | head -n1)
}

# Starts the demo host with the given options (--tls, --telnet, --listen ::1, ...) on a free port;
# sets HOST_PID and HOST_PORT. Each call logs to a file of its own.
start_host() {
    local out
    out=$(mktemp "$E2E_TMP/demohost-XXXXXX.log")
    "$DEMOHOST" --port 0 "$@" >"$out" 2>&1 &
    HOST_PID=$!
    e2e_track "$HOST_PID"
    wait_until 10 grep -q '^listening on ' "$out" || fail "corvane-demohost $* did not listen"
    HOST_PORT=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$out" | head -n1)
}

# A loopback port on which nothing listens: a test host's, after it has been stopped.
refused_port() {
    local portfile=$E2E_TMP/refused.port
    "$TESTHOST" --port-file "$portfile" --timeout 10 >/dev/null 2>&1 &
    local pid=$!
    wait_until 10 test -s "$portfile" || fail "corvane-testhost wrote no port"
    stop_process "$pid"
    cat "$portfile"
}

# --- Corvane --------------------------------------------------------------------------------------

# Starts Corvane with the given arguments in the scratch directory and sets CORVANE_PID.
start_corvane() {
    [ -x "$CORVANE" ] || fail "no program $CORVANE"
    (cd "$E2E_TMP" && exec "$CORVANE" "$@") >"$E2E_TMP/corvane.log" 2>&1 &
    CORVANE_PID=$!
    e2e_track "$CORVANE_PID"
}

# --- windows --------------------------------------------------------------------------------------

# Prints the id of the first visible window whose name matches the regular expression, waiting
# for it at most the given seconds.
wait_window() {
    local pattern=$1 timeout=${2:-10}
    local id
    id=$(timeout "$timeout" xdotool search --sync --onlyvisible --name "$pattern" 2>/dev/null | head -n1)
    [ -n "$id" ] || return 1
    echo "$id"
}

# Prints the visible windows of a process, one id per line.
windows_of() {
    xdotool search --onlyvisible --pid "$1" 2>/dev/null
}

# Remembers the windows Corvane shows now; new_windows then prints those it has shown since.
remember_windows() { E2E_BASE_WINDOWS=$(windows_of "$CORVANE_PID" | sort); }
new_windows() { comm -13 <(printf '%s\n' "$E2E_BASE_WINDOWS") <(windows_of "$CORVANE_PID" | sort); }

# Prints a window's caption: _NET_WM_NAME, or WM_NAME when that is missing.
caption() {
    local id=$1 line
    line=$(xprop -id "$id" _NET_WM_NAME 2>/dev/null)
    case $line in
    *=*) ;;
    *) line=$(xprop -id "$id" WM_NAME 2>/dev/null) ;;
    esac
    case $line in
    *' = "'*) ;;
    *) return 1 ;;
    esac
    line=${line#*= \"}
    line=${line%\"}
    # xprop escapes a quote and a backslash with a backslash.
    printf '%s' "$line" | sed 's/\\\(["\\]\)/\1/g'
}

# Waits until a window's caption is exactly the expected text; fails showing both when it is not.
expect_caption() {
    local id=$1 expected=$2 timeout=${3:-10} what=${4:-caption}
    if ! wait_until "$timeout" eval '[ "$(caption '"$id"')" = "$expected" ]'; then
        fail "$what: expected \"$expected\", actual \"$(caption "$id")\""
    fi
}

# Gives a window the keyboard focus (there is no window manager to do it) and types keys with
# XTEST: key names as xdotool knows them (Return, F3, ctrl+c, ...).
send_keys() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    xdotool key --delay 30 "$@"
}

# Types text with XTEST into a window.
type_text() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    xdotool type --delay 30 "$*"
}

# Clicks at a position inside a window (pixels from its top left).
click_at() {
    local id=$1 x=$2 y=$3
    xdotool mousemove --window "$id" --sync "$x" "$y" click 1
}

# Writes a screenshot of a window to a PNG file.
screenshot() {
    local id=$1 file=$2
    import -window "$id" "$file" || fail "no screenshot of window $id"
}

# Prints the colour of one pixel of an image as ImageMagick names it, e.g. "srgb(0,0,0)".
pixel() {
    local file=$1 x=$2 y=$3
    convert "$file" -format "%[pixel:p{$x,$y}]" info:
}

# --- 5250 sessions against corvane-demohost --5250 --record-log "$log" ---------------------------

# The inbound records the demo host logged (to the file named, else to $log), one hex line each:
# the lines that are not notes.
records() { grep -v '^#' "${1:-$log}" 2>/dev/null; }
# Waits for the host to have logged `n` records.
wait_records() {
    local n=$1 what=$2
    wait_until 10 eval '[ "$(records | wc -l)" -ge '"$n"' ]' ||
        fail "$what: the host logged $(records | wc -l) records, not $n: $(records | tr '\n' ' ')"
}
# A whole inbound record from its data (hex, blanks allowed): the header (length, 12 A0, 0000, 04,
# no flags, opcode 00), then the data.
record() {
    local data=${1// /}
    printf '%04X12A0000004000000%s\n' $((10 + ${#data} / 2)) "$data"
}
# Does the caption of $window show the status line $prefix with the cursor at `at` (RR/CC), the
# keyboard as `state` says (any, unlocked: no lock mark, error: the operator-error mark), and
# `also` in it when given?
caption_at() {
    local at=$1 state=$2 also=${3:-} now
    now=$(caption "$window") || return 1
    [[ "$now" == "$prefix$at "* ]] || return 1
    [[ "$now" == *"$also"* ]] || return 1
    case $state in
    unlocked) [[ "$now" != *" X "* ]] ;;
    error) [[ "$now" == *" X ERR"* ]] ;;
    *) true ;;
    esac
}
expect_at() {
    local at=$1 what=$2 state=${3:-any} also=${4:-}
    wait_until 10 caption_at "$at" "$state" "$also" ||
        fail "$what: expected the status line at $at ($state${also:+, with \"$also\"}), actual \"$(caption "$window")\""
}

# --- assertions -----------------------------------------------------------------------------------

assert_eq() {
    local what=$1 expected=$2 actual=$3
    [ "$expected" = "$actual" ] || fail "$what: expected \"$expected\", actual \"$actual\""
}

assert_prefix() {
    local what=$1 prefix=$2 actual=$3
    case $actual in
    "$prefix"*) ;;
    *) fail "$what: expected to start with \"$prefix\", actual \"$actual\"" ;;
    esac
}

assert_contains() {
    local what=$1 needle=$2 actual=$3
    case $actual in
    *"$needle"*) ;;
    *) fail "$what: expected to contain \"$needle\", actual \"$actual\"" ;;
    esac
}

# --- the terminal view ----------------------------------------------------------------------------

# Measures where the cells of a Corvane window are: the view fills the window below the menu bar,
# whose height a screenshot shows as the first black pixel of the strip right of column 79. Sets
# VIEW_TOP, CELL_W and CELL_H; cell_x COL and cell_y ROW then print the middle of a cell.
measure_cells() {
    local id=$1 WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$id")"
    screenshot "$id" "$E2E_TMP/cells.png"
    VIEW_TOP=$(convert "$E2E_TMP/cells.png" -crop "1x200+$((WIDTH - 2))+0" -depth 8 txt:- |
        awk -F'[ ,:]+' '/#000000/ { print $2; exit }')
    [ -n "$VIEW_TOP" ] || fail "no view found in the screenshot"
    CELL_W=$((WIDTH / 80))
    CELL_H=$(((HEIGHT - VIEW_TOP) / 24))
}
cell_x() { echo $(($1 * CELL_W + CELL_W / 2)); }
cell_y() { echo $((VIEW_TOP + $1 * CELL_H + CELL_H / 2)); }
