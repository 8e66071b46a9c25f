#!/usr/bin/env bash
# The demo host's sign-on screen as drawn on a real X server: the green-screen colours at known
# cells (plain, highlighted, underlined, reverse, the cursor, the background strip), then the same
# cells after switching to the windows screen through Options > Screen.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb
start_demohost
start_corvane 127.0.0.1 '*NONE' "$DEMOHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no Corvane window appeared"
# The sign-on screen is complete when the host has put the cursor on the user field (row 6, col 53).
wait_until 10 eval '[[ "$(caption '"$window"')" == *" 06/53 "* ]]' ||
    fail "the sign-on screen did not arrive: caption \"$(caption "$window")\""

shot=${RENDER_SHOT:-$E2E_TMP/screen.png}

# "R,G,B" of one pixel.
rgb() { convert "$shot" -format '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]' -crop "1x1+$1+$2" info:; }
# How many pixels of a cell have exactly the colour #RRGGBB.
cell_pixels() {
    local row=$1 col=$2 colour=$3
    convert "$shot" -crop "${CW}x${CH}+$((col * CW))+$((TOP + row * CH))" +repage txt:- | grep -c "$colour" || true
}
# The cell's top-left pixel, which no glyph of these fonts inks: the cell's background.
background() { rgb $(($2 * CW)) $((TOP + $1 * CH)); }

# Takes the screenshot and finds the cells in it; fails (returns 1) when it shows no view.
measure() {
    screenshot "$window" "$shot"
    read -r W H < <(identify -format '%w %h' "$shot")
    # The view starts below the menu bar: the first pixel down the left edge that is the view's
    # background (black or white, where the menu bar is grey).
    TOP=''
    for ((y = 1; y < 80; y++)); do
        case $(rgb 1 "$y") in
        0,0,0 | 255,255,255) TOP=$y && break ;;
        esac
    done
    [ -n "$TOP" ] || return 1
    CW=$((W / 80))
    CH=$(((H - TOP) / 24))
}

# Screenshots until the cursor cell (row 6, col 53) has the given background: the cursor is put
# there last, so the screen it shows has been painted whole.
measure_when_cursor() {
    local colour=$1
    wait_until 10 eval 'measure && [ "$(background 5 52)" = '"$colour"' ]' ||
        fail "the window never showed the cursor cell in $colour (view from y=${TOP:-none})"
    e2e_log "window ${W}x${H}, view from y=$TOP, cells ${CW}x${CH}"
}

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        e2e_log "FAIL: $what: expected $expected, actual $actual"
        E2E_FAILED=$((E2E_FAILED + 1))
    fi
}
check_some() {
    local what=$1 count=$2
    if [ "$count" -lt 1 ]; then
        e2e_log "FAIL: $what: no pixel of that colour"
        E2E_FAILED=$((E2E_FAILED + 1))
    fi
}

measure_when_cursor 255,255,255
[ -n "${RENDER_SHOT:-}" ] && cp "$shot" "${RENDER_SHOT%.png}-green.png"
# Green screen.
check "plain cell background" 0,0,0 "$(background 12 40)"
check_some "green text of User (row 6, col 17)" "$(cell_pixels 5 16 '#28D533')"
check_some "white text of the highlighted title (row 1)" "$(cell_pixels 0 36 '#FFFFFF')"
check "cursor cell background (row 6, col 53)" 255,255,255 "$(background 5 52)"
check "reverse message line background (row 24)" 255,255,255 "$(background 23 1)"
check "underlined field: top of the cell" 0,0,0 "$(background 5 56)"
check_some "underlined field: the underline" "$(cell_pixels 5 56 "#28D533")"
check "strip right of column 80" 0,0,0 "$(rgb $((W - 1)) $((TOP + 5)))"
check "strip below row 24" 0,0,0 "$(rgb 3 $((H - 1)))"

# Options > Screen, the windows screen, Okay.
open_menu "$window" alt+o
xdotool key s
dialog=$(wait_window '^Corvane screen options$' 5) || fail "the screen options dialog did not open"
xdotool windowfocus "$dialog" 2>/dev/null
xdotool key --delay 50 Down alt+o
wait_until 5 eval '! xdotool search --onlyvisible --name "^Corvane screen options$" >/dev/null' ||
    fail "the screen options dialog did not close"
measure_when_cursor 192,192,192
check "windows screen: plain cell background" 255,255,255 "$(background 12 40)"
check_some "windows screen: black text of User" "$(cell_pixels 5 16 '#000000')"
check_some "windows screen: blue text of the title" "$(cell_pixels 0 36 '#0000FF')"
check "windows screen: cursor cell background" 192,192,192 "$(background 5 52)"
check "windows screen: reverse message line background" 0,0,0 "$(background 23 1)"
check "windows screen: strip right of column 80" 255,255,255 "$(rgb $((W - 1)) $((TOP + 5)))"

[ "$E2E_FAILED" -eq 0 ] || fail "$E2E_FAILED colour checks failed"
e2e_log "PASS"
