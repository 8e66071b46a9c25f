#!/usr/bin/env bash
# A storm of BEL bytes cannot freeze the window: while it lasts and right after it, key presses
# reach the host at once, and the caption counts every bell.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

# The gate opens once; after it, nothing but bells (the flood repeats the file).
printf '\x18' >"$E2E_TMP/gate.bin"
head -c 65536 /dev/zero | tr '\0' '\a' >"$E2E_TMP/bells.bin"
cat "$E2E_TMP/gate.bin" "$E2E_TMP/bells.bin" >"$E2E_TMP/storm.bin"
# When the storm ends the host moves the cursor to row 12, column 34: once the caption shows it,
# every bell before it has been taken in.
printf '\x1b[12;34H' >"$E2E_TMP/end.bin"
start_testhost --flood "$E2E_TMP/storm.bin" --flood-seconds 2 --flood-end "$E2E_TMP/end.bin"
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"

# The bell count of the status line ("... RR/CC     BELLS SIZE     ").
bells() { caption "$window" | sed -n 's|.*[0-9][0-9]/[0-9][0-9] *\([0-9][0-9]*\) .*|\1|p'; }

arrival() {
    grep -v '^#' "$TESTHOST_RECORD" | awk -v want="$1" '{
        for (i = 2; i <= NF; i++) if ($i == "61" && ++seen == want) { print $1; exit } }'
}
press() {
    local n=$1 pressed ms
    pressed=$(date +%s%6N)
    xdotool key a
    wait_until 5 eval '[ -n "$(arrival '"$n"')" ]' || fail "key press $n ($2) never reached the host"
    ms=$((($(arrival "$n") - pressed) / 1000))
    e2e_log "key press $n ($2) reached the host after $ms ms"
    [ "$ms" -le 500 ] || fail "key press $n ($2) took $ms ms (at most 500)"
}

wait_until 5 eval '[ "$(bells)" -gt 65536 ] 2>/dev/null' || fail "the caption does not count the bells: $(caption "$window")"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
press 1 "during the storm"

# The storm ends after two seconds; the window answers at once and the count stands still.
wait_until 10 eval 'caption "$window" | grep -q "12/34"' || fail "the end of the storm never showed: $(caption "$window")"
count=$(bells)
press 2 "right after the storm"
[ "$(bells)" = "$count" ] || fail "bells were still being taken in after the storm: $count, then $(bells)"
# Every bell counts: a whole number of storm files after the first (the later CANs are characters,
# not bells).
[ $((count % 65536)) -eq 0 ] || fail "the bell count $count is not a whole number of storms"
e2e_log "bells counted: $count"

e2e_log "PASS"
