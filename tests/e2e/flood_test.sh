#!/usr/bin/env bash
# A host that sends full screens without a pause never owns the window: during the flood the
# caption keeps changing, key presses reach the host at once, and File > Exit ends the program
# within a second.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# Two different full screens after the gate, so that every pass changes cells.
{
    printf '\x18'
    for letter in A B; do
        printf '\x1b[H'
        for _ in $(seq 24); do printf "%080d" 0 | tr 0 "$letter"; done
    done
} >"$E2E_TMP/flood.bin"
start_testhost --flood "$E2E_TMP/flood.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"

# The window is repainted and its caption rebuilt while the flood goes on.
wait_until 5 eval 'caption "$window" | grep -q "/"' || fail "no status line during the flood: $(caption "$window")"
first=$(caption "$window")
wait_until 5 eval '[ "$(caption "$window")" != "$first" ]' || fail "the caption stood still during the flood"
# The flood alternates two screens: shots taken apart show both, not one frozen picture.
for i in 1 2 3 4 5 6; do
    screenshot "$window" "$E2E_TMP/shot$i.ppm"
    sleep 0.05
done
distinct=$(md5sum "$E2E_TMP"/shot*.ppm | cut -d' ' -f1 | sort -u | wc -l)
[ "$distinct" -ge 2 ] || fail "six screenshots during the flood all showed the same picture"

# Microseconds of the wall clock when the host received its Nth byte 61 ("a"), or nothing.
arrival() {
    grep -v '^#' "$TESTHOST_RECORD" | awk -v want="$1" '{
        for (i = 2; i <= NF; i++) if ($i == "61" && ++seen == want) { print $1; exit } }'
}

xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 0.2
worst=0
for n in 1 2 3 4 5; do
    pressed=$(date +%s%6N)
    xdotool key a
    wait_until 5 eval '[ -n "$(arrival '"$n"')" ]' || fail "key press $n never reached the host during the flood"
    ms=$((($(arrival "$n") - pressed) / 1000))
    e2e_log "key press $n reached the host after $ms ms"
    [ "$ms" -gt "$worst" ] && worst=$ms
    sleep 0.1
done
[ "$worst" -le 500 ] || fail "a key press took $worst ms to reach the host during the flood (at most 500)"

# File > Exit, still during the flood.
open_menu "$window" alt+f
started=$(date +%s%3N)
xdotool key x
wait_until 3 eval '! kill -0 "$CORVANE_PID" 2>/dev/null' || fail "File > Exit did not end the program during the flood"
ms=$(($(date +%s%3N) - started))
e2e_log "File > Exit ended the program after $ms ms (polled every 100 ms)"
[ "$ms" -le 1100 ] || fail "File > Exit took $ms ms during the flood (at most 1 s)"

e2e_log "PASS"
