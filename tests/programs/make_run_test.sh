#!/usr/bin/env bash
# `make run` on a machine without a display: it stops with the hint to use xvfb-run before it
# installs, configures or builds anything (the build folder it was given is never made).
source "$(dirname "$0")/lib.sh" "$@"

command -v make >/dev/null || skip "make is not installed"

check() {
    local what=$1
    shift
    local status=0
    env "$@" make -C "$SOURCE" --no-print-directory run BUILD="$TMP/build" >"$TMP/out" 2>"$TMP/err" </dev/null ||
        status=$?
    [ "$status" -ne 0 ] || fail "$what: make run succeeded"
    grep -q "xvfb-run make run" "$TMP/err" || fail "$what: no hint: $(cat "$TMP/err")"
    [ ! -e "$TMP/build" ] || fail "$what: make run made the build folder before it found no display"
    ! grep -Eq 'cmake|ninja|Installing' "$TMP/out" || fail "$what: make run began to build: $(cat "$TMP/out")"
}

check "no DISPLAY" -u DISPLAY -u WAYLAND_DISPLAY
if command -v xdpyinfo >/dev/null; then
    # A display number nobody serves: its socket is absent.
    number=59999
    [ ! -e /tmp/.X11-unix/X$number ] || skip "display :$number is served here"
    check "a display that does not answer" DISPLAY=:$number
fi
exit 0
