#!/usr/bin/env bash
# A 5250 session against the demo host's TN5250 side, by real key presses: sign on (user, Tab,
# password, Enter), the main menu, a bad option and its error, Error reset, the list rolled down
# and up, F3 back to the menu and F3 to sign off. The host's log of the records it got must equal
# the expected ones byte for byte (cursor, AID, the modified fields in EBCDIC), and the password is
# in no trace. Then the same sign-on from a macro through corvane-run, asking for a device name.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

log=$E2E_TMP/records.log
start_host --5250 --record-log "$log"
host="tn5250:127.0.0.1:$HOST_PORT"
prefix="corvane  Ver 3.4.0    $host  "

start_corvane --trace "$E2E_TMP/session.trace" "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
# The sign-on panel puts the cursor in the user field, row 6 column 53; the keyboard unlocked.
expect_at 06/53 "the sign-on panel" unlocked
# The Query Reply is the first record.
wait_records 1 "the Query Reply"

type_text "$window" QSECOFR
expect_at 06/60 "after typing the user"
send_keys "$window" Tab
expect_at 07/53 "Tab to the password"
type_text "$window" secret
expect_at 07/59 "after typing the password"
send_keys "$window" Return
# The keyboard stays locked until the host answers; its menu puts the cursor in the option field.
wait_records 2 "Enter on the sign-on panel"
expect_at 18/20 "the main menu"

type_text "$window" 7
send_keys "$window" Return
wait_records 3 "Enter with option 7"
# The error on the error line locks the keyboard until Error reset.
expect_at 18/21 "the error for option 7" error
type_text "$window" 3
expect_at 18/21 "a key while the error stands" error
# A lone Alt is Error reset in the default key map; nothing is sent for it.
send_keys "$window" alt
expect_at 18/21 "after Error reset" unlocked
send_keys "$window" BackSpace
type_text "$window" 3
send_keys "$window" Return
wait_records 4 "Enter with option 3"
expect_at 06/02 "the list"

# Page down is Roll up (the next page), Page up is Roll down (back).
send_keys "$window" Next
wait_records 5 "Roll up"
expect_at 06/02 "the list's second page" unlocked
send_keys "$window" Prior
wait_records 6 "Roll down"
expect_at 06/02 "the list's first page" unlocked
send_keys "$window" F3
wait_records 7 "F3 on the list"
expect_at 18/20 "back on the main menu"
send_keys "$window" F3
wait_records 8 "F3 on the main menu"

expected=$(
    # The Query Reply as the display describes itself: 24 x 80 colour, a 3179 model 2.
    records | head -n1
    record "07 3B F1 11 06 35 D8E2C5C3D6C6D9 11 07 35 A285839985A3"
    record "12 15 F1 11 12 14 F7"
    record "12 15 F1 11 12 14 F3"
    record "06 02 F5"
    record "06 02 F4"
    record "06 02 33"
    record "12 14 33"
)
assert_eq "the records the host got" "$expected" "$(records | head -n 8)"
assert_contains "the Query Reply" "0088003AD97080" "$(records | head -n1)"
stop_process "$CORVANE_PID"

# The password went out in a record, but the trace holds none of it, in EBCDIC or in ASCII.
[ -s "$E2E_TMP/session.trace" ] || fail "no trace was written"
grep -q 'send field-data redacted' "$E2E_TMP/session.trace" || fail "the trace has no redacted field record"
if grep -qi 'secret\|A285839985A3\|\\xa2\\x85\\x83\\x99\\x85\\xa3' "$E2E_TMP/session.trace"; then
    fail "the password is in the trace"
fi

# The same sign-on from a macro, without a window.
cat >"$E2E_TMP/corvane.mac" <<'MAC'
MACRO Signon
WAIT 01,37 Sign On
SEND QSECOFR
SEND %TAB
INPUT Password
SEND %ENTER
WAIT 01,31 Demo Host Main Menu
MAC
# This time with a device name in the host text, which the host is asked to give the session.
stop_process "$HOST_PID"
log=$E2E_TMP/records-run.log
start_host --5250 --record-log "$log"
host="tn5250:mydsp01@127.0.0.1:$HOST_PORT"
(cd "$E2E_TMP" && "$BUILD/corvane-run" --timeout 20 --input secret --trace run.trace "$host" Signon) >"$E2E_TMP/run.out" 2>&1 ||
    fail "corvane-run did not sign on: $(cat "$E2E_TMP/run.out")"
wait_records 2 "the macro's sign-on"
assert_eq "the macro's sign-on record" "$(record "07 3B F1 11 06 35 D8E2C5C3D6C6D9 11 07 35 A285839985A3")" \
    "$(records | sed -n 2p)"
grep -qx '# devname MYDSP01' "$log" || fail "the host was not asked for MYDSP01: $(grep '^#' "$log" | tr '\n' ' ')"
if grep -qi 'secret\|A285839985A3' "$E2E_TMP/run.trace"; then
    fail "the password is in the run's trace"
fi
stop_process "$HOST_PID"

e2e_log "PASS"
