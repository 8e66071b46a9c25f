#!/usr/bin/env bash
# CORVANE.CFG on a real X server: a file that binds F5 and Shift+Tab and selects the windows screen
# changes what the key presses send and how the screen looks; File > Save configuration, answered
# Yes, writes the file back with those entries.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# F5 sends "BC" instead of its attention key; Shift+Tab is bound to nothing ("^").
printf 'FNAME=Lucida Console\r\nFSIZE=14\r\nSCREEN=S2\r\nMAPKEY=0116066067\r\nMAPKEY=1009094\r\n' \
    >"$E2E_TMP/CORVANE.CFG"
printf '\x18' >"$E2E_TMP/can.bin"
start_testhost --send-file "$E2E_TMP/can.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no Corvane window appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"
wait_until 10 eval '[[ "$(caption "$window")" == *01/01* ]]' ||
    fail "the session did not come alive: caption \"$(caption "$window")\""

GREETING="58 1B 5B 44 20 1B 5B 44"
send_keys "$window" F5
wait_received_bytes 10 5 || fail "F5 sent nothing: $(testhost_received)"
# Shift+Tab acts at the release of Tab, with Shift still held.
xdotool keydown Shift_L keydown Tab keyup Tab keyup Shift_L
host_fence "$window"
assert_eq "bytes after F5 and Shift+Tab" "$GREETING 42 43" "$(testhost_unfenced)"

# The windows screen: the view's background is white, down to the strip below row 24.
shot=$E2E_TMP/screen.png
screenshot "$window" "$shot"
read -r W H < <(identify -format '%w %h' "$shot")
assert_eq "view background below row 24" "255,255,255" \
    "$(convert "$shot" -format '%[fx:int(255*r+.5)],%[fx:int(255*g+.5)],%[fx:int(255*b+.5)]' \
        -crop "1x1+3+$((H - 1))" info:)"

# File > Save configuration, then Yes in the confirmation box.
rm -f "$E2E_TMP/CORVANE.CFG"
open_menu "$window" alt+f
xdotool key s
box=''
for _ in $(seq 50); do
    for id in $(windows_of "$CORVANE_PID"); do
        [ "$id" != "$window" ] && box=$id
    done
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "no confirmation box appeared"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key alt+y
# The file appears whole: it is written beside and renamed.
wait_until 5 test -s "$E2E_TMP/CORVANE.CFG" || fail "File > Save configuration wrote no file"

cfg=$E2E_TMP/CORVANE.CFG
# Every line ends with CR LF.
assert_eq "lines without CR" "0" "$(grep -vc $'\r$' "$cfg")"
lines=$(tr -d '\r' <"$cfg")
assert_prefix "the first lines" $'FNAME=Lucida Console\nFSIZE=14\nMAXIMUM=YES\nSCREEN=S2\nMAPKEY=0008008\n' "$lines"
assert_contains "F5 binding" $'\nMAPKEY=0116066067\n' "$lines"
assert_contains "Shift+Tab binding" $'\nMAPKEY=1009094\n' "$lines"
assert_contains "F1 default" $'\nMAPKEY=0112037027049\n' "$lines"
assert_eq "MAPKEY lines" "52" "$(grep -c '^MAPKEY=' "$cfg")"
assert_eq "last line" "MAPKEY=3000027082" "$(tail -n1 <<<"$lines")"
# Nothing but the file: the temporary file was renamed over it.
assert_eq "files beside it" "CORVANE.CFG" "$(cd "$E2E_TMP" && ls CORVANE* | tr '\n' ' ' | sed 's/ $//')"

stop_process "$CORVANE_PID"
e2e_log "PASS"
