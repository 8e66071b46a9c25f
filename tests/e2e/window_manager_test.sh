#!/usr/bin/env bash
# Under a real window manager (openbox): every dialog and box is a fixed dialog with a close box
# only (the window manager offers neither resizing nor maximising, and Corvane asks for no minimise
# or maximise button), and its close box (Alt+F4, the manager's Close) ends it as Cancel does: the
# refresh dialog closed that way starts nothing. The help is transient for the main window, opens
# beside it where there is room and stays above it when the main window is maximised and
# activated. The other end-to-end tests run without a window manager; this one needs one.
source "$(dirname "$0")/lib.sh" "$@"

command -v openbox >/dev/null || skip "openbox is not installed"

start_xvfb

# The stock configuration, with two keys more to maximise and restore the active window.
sed 's|<keyboard>|<keyboard><keybind key="C-A-m"><action name="Maximize"/></keybind><keybind key="C-A-u"><action name="Unmaximize"/></keybind>|' \
    /etc/xdg/openbox/rc.xml >"$E2E_TMP/rc.xml"
openbox --config-file "$E2E_TMP/rc.xml" >"$E2E_TMP/openbox.log" 2>&1 &
e2e_track $!
wait_until 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "openbox did not start"

# A normal geometry that leaves room for the help on its right (the window starts maximised).
printf 'TOP=40\r\nLEFT=0\r\nWIDTH=560\r\nHEIGHT=480\r\n' >"$E2E_TMP/CORVANE.CFG"
start_testhost
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "no greeting: $(testhost_received)"
remember_windows
active_window() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p'; }
hex() { printf '0x%x' "$1"; }
activate_main() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowactivate "$window"
    wait_until 5 eval '[ "$(active_window)" = "$(hex "$window")" ]' || fail "the main window did not become active"
}

# The one new window of the program, once the window manager has taken it on.
wait_new_window() {
    local what=$1 id
    wait_until 10 eval '[ "$(new_windows | wc -l)" -eq 1 ]' || fail "$what: no window opened"
    id=$(new_windows)
    wait_until 5 eval 'xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q CLOSE' ||
        fail "$what: the window manager did not take it on"
    echo "$id"
}

# The window manager's verdict and Corvane's request for a fixed dialog with a close box only.
expect_fixed_dialog() {
    local what=$1 id=$2 allowed motif functions decorations
    allowed=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    # Openbox offers minimise and fullscreen for every dialog whatever its hints say (it lets no
    # Motif hint take a button away); the hints below are what other window managers go by.
    for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
        case $allowed in
        *"_NET_WM_ACTION_$action,"* | *"_NET_WM_ACTION_$action") fail "$what: the window manager offers $action: $allowed" ;;
        esac
    done
    # _MOTIF_WM_HINTS: flags, functions, decorations, ...; the functions given (flag 0x1) are move
    # (0x4) and close (0x20) only; minimise is 0x20 and maximise 0x40 of the decorations.
    motif=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
    flags=$(echo "$motif" | cut -d, -f1)
    functions=$(echo "$motif" | cut -d, -f2)
    decorations=$(echo "$motif" | cut -d, -f3)
    [ -n "$functions" ] && [ $((flags & 0x1)) -ne 0 ] && [ $((functions)) -eq $((0x24)) ] &&
        [ $((decorations & 0x60)) -eq 0 ] ||
        fail "$what: asks for more than moving and closing: _MOTIF_WM_HINTS $motif"
}

# Closes the active window by the window manager's Close (what the close box does).
close_box() {
    local what=$1
    xdotool key alt+F4
    wait_until 10 eval '[ -z "$(new_windows)" ]' || fail "$what: the close box did not close it"
}

# Opens a dialog with keys from the main window, checks it and closes it by its close box.
check_dialog() {
    local what=$1 id
    shift
    activate_main
    xdotool key --delay 100 "$@"
    id=$(wait_new_window "$what")
    expect_fixed_dialog "$what" "$id"
    close_box "$what"
}

check_dialog "the connect dialog" alt+f c
check_dialog "the mapping dialog" alt+o k
check_dialog "the screen options" alt+o s
check_dialog "the font dialog" alt+o f
check_dialog "the About box" alt+h a
check_dialog "the Disconnect? box" alt+f Down Return
check_dialog "the title input box" alt+f h
# The refresh dialog, with an interval typed in: its close box starts nothing, so Ctrl+R opens
# the dialog again instead of stopping auto refresh.
activate_main
xdotool key ctrl+r
dialog=$(wait_new_window "the refresh dialog")
expect_fixed_dialog "the refresh dialog" "$dialog"
xdotool type 1
close_box "the refresh dialog"
activate_main
xdotool key ctrl+r
wait_new_window "the refresh dialog after its close box" >/dev/null
xdotool key Escape
wait_until 10 eval '[ -z "$(new_windows)" ]' || fail "Esc did not close the refresh dialog"
assert_eq "bytes after the refresh dialogs" "" "$(testhost_received | cut -d' ' -f9-)"

# The keypad, a floating tool window, opens at a right click on the screen. Presses are ignored for
# half a second after the main window is activated, so the click is repeated until it opens.
activate_main
xdotool mousemove --window "$window" --sync 200 200
for try in 1 2 3 4 5 6 7 8 9 10; do
    xdotool click 3
    wait_until 1 eval '[ -n "$(new_windows)" ]' && break
done
keypad=$(wait_new_window "the keypad")
allowed=$(xprop -id "$keypad" _NET_WM_ALLOWED_ACTIONS)
for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
    case $allowed in
    *"_NET_WM_ACTION_$action"*) fail "the keypad: the window manager offers $action: $allowed" ;;
    esac
done
close_box "the keypad"

# The help: restored main window first, so that there is room on its right.
activate_main
xdotool key ctrl+alt+u
wait_until 10 eval '! xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED' ||
    fail "the main window was not restored"
xdotool key --delay 100 alt+h Down Return
help=$(wait_new_window "the help")
assert_eq "the help is transient for" "$(hex "$window")" \
    "$(xprop -id "$help" WM_TRANSIENT_FOR | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')"
frame_edges() { # left and right edge of a window's frame
    local id=$1 x w extents
    x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
    w=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    echo "$((x - ${extents%%,*})) $((x + w + $(echo "$extents" | cut -d, -f2)))"
}
read -r main_left main_right < <(frame_edges "$window")
read -r help_left help_right < <(frame_edges "$help")
[ "$help_left" -ge "$main_right" ] ||
    fail "the help (frame $help_left..$help_right) is not beside the main window (frame $main_left..$main_right)"

# The main window maximised and activated: the help stays above it.
activate_main
xdotool key ctrl+alt+m
wait_until 10 eval 'xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_VERT' ||
    fail "the main window was not maximised"
activate_main
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
above=""
for id in $stacking; do
    [ "$id" = "$(hex "$window")" ] && above=main
    [ "$id" = "$(hex "$help")" ] && [ "$above" = main ] && above=help
done
assert_eq "the window stacked last of the two (stacking $stacking)" help "$above"
e2e_log "PASS"
