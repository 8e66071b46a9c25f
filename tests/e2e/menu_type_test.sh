#!/usr/bin/env bash
# The menus stay menu windows to the X server: Qt makes a popup's native window anew at each
# showing, and each new one must still carry _NET_WM_WINDOW_TYPE DROPDOWN_MENU or POPUP_MENU, or
# a window manager would frame it like a normal window and give it the focus. The Macro menu is
# opened and reloaded several times, the Edit menu opened twice.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

printf 'MACRO One\r\nSEND a\r\nMACRO Two\r\nSEND b\r\n' >"$E2E_TMP/corvane.mac"
start_testhost
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "no greeting: $(testhost_received)"
remember_windows

# Opens a menu by its access key and prints the window type of the popup that appeared.
menu_type() {
    local key=$1 popup
    send_keys "$window" "$key"
    wait_until 5 eval '[ -n "$(new_windows)" ]' || fail "$key opened no menu"
    popup=$(new_windows | head -n1)
    xprop -id "$popup" _NET_WM_WINDOW_TYPE
}

# Closes the open menu with a key and waits until its window has gone.
close_menu_with() {
    xdotool key "$1"
    wait_until 5 eval '[ -z "$(new_windows)" ]' || fail "the menu did not close on $1"
}

expect_menu_type() {
    local what=$1 type=$2
    case $type in
    *_NET_WM_WINDOW_TYPE_DROPDOWN_MENU* | *_NET_WM_WINDOW_TYPE_POPUP_MENU*) ;;
    *) fail "$what: expected a menu window type, actual \"$type\"" ;;
    esac
}

for round in 1 2 3 4; do
    # "Reload macros" is the Macro menu's first item and has the focus when it opens.
    expect_menu_type "the Macro menu, opening $round" "$(menu_type alt+m)"
    close_menu_with Return
done
expect_menu_type "the Macro menu after four reloads" "$(menu_type alt+m)"
close_menu_with Escape
for round in 1 2; do
    expect_menu_type "the Edit menu, opening $round" "$(menu_type alt+e)"
    close_menu_with Escape
done
e2e_log "PASS"
