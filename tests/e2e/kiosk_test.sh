#!/usr/bin/env bash
# Corvane on a bare X server, as on a thin client without a window manager: the main window takes
# the whole screen; after a message box is answered, and after the help window is closed with Esc,
# the keyboard is back in the main window, so Alt+F opens File at once (File > Exit then ends the
# program). No key here is sent with a window focused by the test: the focus is Corvane's doing.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && fail "a window manager runs on $DISPLAY"
port=$(refused_port)
start_corvane 127.0.0.1 '*NONE' "$port"

main=$(wait_window '^corvane  Ver' 15) || fail "no Corvane window appeared"
# x y width height of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}
assert_eq "main window geometry (x y width height)" "0 0 1280 1024" "$(geometry "$main")"
# The visible window of Corvane besides the main one whose caption is exactly the text (a box has
# the caption "Corvane", which xprop finds in _NET_WM_NAME only).
window_captioned() {
    local id
    for id in $(windows_of "$CORVANE_PID"); do
        [ "$id" != "$main" ] && [ "$(caption "$id")" = "$1" ] && echo "$id" && return 0
    done
    return 1
}
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
expect_focus() {
    wait_until 5 focused "$1" || fail "$2: the focus is on window $(xdotool getwindowfocus), not $1"
}

# The start-up connection was refused: the error box has the keyboard; Enter answers it.
wait_until 10 window_captioned Corvane >/dev/null || fail "no error box"
box=$(window_captioned Corvane)
expect_focus "$box" "the error box"
xdotool key Return
wait_until 5 eval '! window_captioned Corvane >/dev/null' || fail "the box stayed open"
expect_focus "$main" "after the box"

# Help > Help topics opens the help over the main window, not in the screen's corner; Esc closes it.
xdotool key --delay 100 alt+h Down Return
wait_until 5 window_captioned "Corvane help" >/dev/null || fail "Alt+H, Help topics did not open the help"
help=$(window_captioned "Corvane help")
read -r hx hy hw hh < <(geometry "$help")
[ "$hx" -gt 0 ] && [ "$hy" -gt 0 ] || fail "the help window opened at $hx,$hy"
e2e_log "help window at $hx,$hy, ${hw}x${hh}"
expect_focus "$help" "the help window"
xdotool key Escape
wait_until 5 eval '! window_captioned "Corvane help" >/dev/null' || fail "Esc left the help open"
expect_focus "$main" "after the help"

# Alt+F, x: File > Exit.
xdotool key --delay 150 alt+f x
wait_until 5 eval '! kill -0 '"$CORVANE_PID"' 2>/dev/null' || fail "Alt+F, x did not exit: the menu did not open"
e2e_log "PASS"
