#!/usr/bin/env bash
# Auto refresh on a real X display: Ctrl+R opens the dialog, interval 1 and Okay start it, ESC 5
# reaches the host about once a second with the count in silver in the grid's corner, and Ctrl+R
# stops it and takes the count away.
source "$(dirname "$0")/lib.sh" "$@"

GREETING="58 1B 5B 44 20 1B 5B 44"
SILVER='srgb(192,192,192)'

# Silver pixels in the window's top-left corner (menu bar and the first grid cells).
corner_silver() {
    local shot=$E2E_TMP/corner.png
    screenshot "$1" "$shot"
    convert "$shot" -crop 80x90+0+0 +repage -fill black +opaque "$SILVER" -fill white -opaque "$SILVER" \
        -format '%[fx:round(mean*w*h)]' info:
}

# The record file's read times (microseconds) of the reads that were exactly ESC 5.
refresh_times() {
    grep -v '^#' "$TESTHOST_RECORD" | awk '$2 == "1B" && $3 == "35" && NF == 3 { print $1 }'
}

start_xvfb

printf '\x18' >"$E2E_TMP/can.bin"
start_testhost --send-file "$E2E_TMP/can.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"
wait_until 10 eval '[[ "$(caption "$window")" == *01/01* ]]' ||
    fail "the session did not come alive: caption \"$(caption "$window")\""
assert_eq "silver in the corner before auto refresh" 0 "$(corner_silver "$window")"

send_keys "$window" ctrl+r
dialog=$(wait_window '^Start auto refresh$' 10) || fail "Ctrl+R opened no refresh dialog"
# The interval field has the focus with its text selected: typing replaces it.
type_text "$dialog" 1
# Okay: the dialog's button at x 24 to 169, y 422 to 471.
click_at "$dialog" 96 446
wait_until 10 eval '[ -z "$(xdotool search --onlyvisible --name "^Start auto refresh$")" ]' ||
    fail "the refresh dialog did not close"

wait_received_bytes $((8 + 6)) 10 || fail "three refreshes did not arrive: $(testhost_received)"
assert_prefix "bytes at the host" "$GREETING 1B 35 1B 35 1B 35" "$(testhost_received)"
mapfile -t times < <(refresh_times)
[ "${#times[@]}" -ge 3 ] || fail "the refreshes did not arrive as reads of their own: $(testhost_received)"
# About a second apart: the timer may be late on a loaded machine, but never early by much.
for i in 1 2; do
    gap=$(((times[i] - times[i - 1]) / 1000))
    [ "$gap" -ge 800 ] && [ "$gap" -le 2500 ] || fail "refresh $i came ${gap} ms after the one before"
done
e2e_log "refreshes ${times[*]:0:3} us"
silver=$(corner_silver "$window")
[ "$silver" -gt 0 ] || fail "no silver count in the corner while auto refresh runs"

send_keys "$window" ctrl+r
# Once the fence after Ctrl+R is at the host, the stop has been handled. That no refresh follows
# is a rule of time: one and a half intervals.
host_fence "$window"
before=$(testhost_unfenced | wc -w)
sleep 1.5
assert_eq "bytes at the host after Ctrl+R stopped it" "$before" "$(testhost_unfenced | wc -w)"
assert_eq "silver in the corner after the stop" 0 "$(corner_silver "$window")"

stop_process "$CORVANE_PID"
e2e_log "PASS"
