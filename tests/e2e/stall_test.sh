#!/usr/bin/env bash
# A host that stops reading never holds the window: a 4 MB paste waits while the File menu keeps
# opening at a key, arrives whole and in order once the host reads again, and File > Exit ends the
# program while a second paste still waits.
source "$(dirname "$0")/lib.sh" "$@"

command -v xclip >/dev/null || skip "xclip is not installed"
start_xvfb

start_testhost --stop-reading-after 8
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 8 || fail "the host received less than the greeting: $(testhost_received)"

# 4 MB of printable text, which a paste sends as it is.
paste=$E2E_TMP/paste.txt
yes 'The quick brown fox jumps over the lazy dog 0123456789' | tr '\n' ' ' | head -c 4194304 >"$paste"
xclip -quiet -selection clipboard -i "$paste" >/dev/null 2>&1 &
clip=$!
e2e_track "$clip"
clipboard_holds_it() { [ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null | head -c 9)" = "The quick" ]; }
wait_until 5 clipboard_holds_it || fail "the clipboard did not take the text"
send_keys "$window" ctrl+v

# The window answers keys while the host reads nothing: the File menu opens and closes, again.
menu_shown() { [ "$(windows_of "$CORVANE_PID" | wc -l)" -gt 1 ]; }
for round in 1 2 3; do
    send_keys "$window" alt+f
    wait_until 5 menu_shown || fail "round $round: the File menu did not open while the host read nothing"
    xdotool key Escape
    wait_until 5 eval '! menu_shown' || fail "round $round: the File menu did not close"
done
# Nothing was lost meanwhile: the session is still there.
case $(caption "$window") in
*'(not Connected)'*) fail "the session was lost: $(caption "$window")" ;;
esac

# The host reads again and gets the greeting, then the paste, whole and in order.
kill -USR2 "$TESTHOST_PID"
wait_received_bytes $((8 + 4194304)) 60 || fail "the host received $(testhost_received | wc -w) bytes"
expected="581B5B44201B5B44$(xxd -p -u "$paste" | tr -d '\n')"
actual=$(grep -v '^#' "$TESTHOST_RECORD" | cut -d' ' -f2- | tr -d ' \n')
[ "$actual" = "$expected" ] || fail "the host received other bytes than the greeting and the paste, or in another order"

# File > Exit while a paste waits for a host that reads nothing ends the program at once.
send_keys "$window" alt+f
wait_until 5 menu_shown || fail "no File menu"
xdotool key x
wait_until 5 eval '! kill -0 "$CORVANE_PID" 2>/dev/null' || fail "File > Exit did not end the program"
stop_process "$TESTHOST_PID"

start_testhost --stop-reading-after 8
start_corvane 127.0.0.1 '*NONE' "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no second window"
wait_received_bytes 8 || fail "the second host received no greeting"
send_keys "$window" ctrl+v
# The paste is going out once the host's socket holds unread bytes.
unread() { ss -tnH state established "( sport = :$TESTHOST_PORT )" | awk '{ s += $1 } END { print s + 0 }'; }
wait_until 10 eval '[ "$(unread)" -gt 0 ]' || fail "no byte of the second paste reached the host's socket"
send_keys "$window" alt+f
wait_until 5 menu_shown || fail "no File menu while the second paste waits"
xdotool key x
wait_until 5 eval '! kill -0 "$CORVANE_PID" 2>/dev/null' || fail "File > Exit did not end the program while data waited"
e2e_log "ok"
