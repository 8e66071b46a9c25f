#!/usr/bin/env bash
# The demo host's pop-ups over a 5250 screen, and what the host hears of them. Through
# corvane-run --serve: F1 on the main menu opens a help window drawn with its border over the
# saved menu, and Enter brings the menu back byte for byte; System request cancels the read,
# saves the screen and shows the System Request line, Enter with nothing typed restores the
# screen, option 3 answers on the restored one; Attention opens its window the same way. Then in
# the window, by real key presses: option 5 turns the message-waiting light on (" MW" in the
# caption) and 6 turns it off, Print sends its AID, and Help on an operator error sends the
# help request with the error's code.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

log=$E2E_TMP/records.log
start_host --5250 --record-log "$log"
host="tn5250:127.0.0.1:$HOST_PORT"

# The log's lines from the Nth record on (1-based), notes included.
records_from() { grep -v '^#' "$log" | tail -n +"$1"; }
# A whole inbound record with the given flags, opcode and data (hex, blanks allowed).
record_with() {
    local flags=$1 opcode=$2 data=${3// /}
    printf '%04X12A0000004%s00%s%s\n' $((10 + ${#data} / 2)) "$flags" "$opcode" "$data"
}

# --- corvane-run --serve: one command a line, one reply each ---------------------------------------
coproc SERVE { exec env CORVANE_TEST_PASSWORD=secret "$BUILD/corvane-run" --serve 2>"$E2E_TMP/serve.log"; }
e2e_track "$SERVE_PID"
ask() {
    printf '%s\n' "$1" >&"${SERVE[1]}"
    read -r -t 30 -u "${SERVE[0]}" REPLY || fail "no reply to: $1"
    [[ $REPLY == *'"ok":true'* ]] || fail "$1: ${REPLY:0:800}"
}
# The screen of the last reply, one row a line.
screen_of() { python3 -c 'import json,sys; print("\n".join(json.loads(sys.argv[1])["screen"]))' "$REPLY"; }
row_of() { screen_of | sed -n "${1}p"; }

ask "connect $host"
ask "wait-text Sign On 1 37 10"
ask "send QSECOFR"
ask "key TAB"
ask "send-env CORVANE_TEST_PASSWORD"
ask "key ENTER"
ask "wait-text Demo Host Main Menu 1 31 10"
ask "wait-quiet 5"
menu=$(screen_of)

# F1: the help window over the menu. Its border is drawn as text: dots along the top with the
# title in it, colons down the sides, dots between colons along the bottom; left of it the menu
# stays as it was.
ask "key F1"
ask "wait-text Help 4 40 10"
assert_eq "the window's top border" '                    ...................Help....................                 ' "$(row_of 4)"
assert_eq "the window's first line, the menu left of it" \
    '     1. User tasks  : Demo Host Main Menu                     :                 ' "$(row_of 5)"
assert_eq "the window's bottom border" \
    '     6. Display mes :.........................................:                 ' "$(row_of 12)"
assert_eq "the menu under the window's bottom" "$(echo "$menu" | sed -n 13,24p)" "$(screen_of | sed -n 13,24p)"
# Enter closes it: the screen the host saved comes back whole.
ask "key ENTER"
ask "wait-text 3. List of objects 7 6 10"
ask "wait-quiet 5"
assert_eq "the menu after the help window" "$menu" "$(screen_of)"

# System request: the host cancels the read, saves the screen, shows its line on row 24.
ask $'send \eS'
ask "wait-text System Request 24 2 10"
assert_eq "the System Request line's hints" \
    ' 2=End request  3=Display current job  90=Sign off  Enter=Return                ' "$(row_of 23)"
ask "cursor"
assert_contains "the cursor's row on the System Request line" '"row":24' "$REPLY"
assert_contains "the cursor's column on the System Request line" '"col":18' "$REPLY"
# Enter with nothing typed: the screen under it is back.
ask "key ENTER"
ask "wait-text Signed on as QSECOFR. 24 2 10"
ask "wait-quiet 5"
assert_eq "the menu after the System Request line" "$menu" "$(screen_of)"
# Option 3 of the line: the restored menu with the host's answer on the message line.
ask $'send \eS'
ask "wait-text System Request 24 2 10"
ask "send 3"
ask "key ENTER"
ask "wait-text Job QPADEV0001/QSECOFR is active in subsystem QINTER. 24 2 10"
assert_eq "the menu under the answer" "$(echo "$menu" | sed -n 1,22p)" "$(screen_of | sed -n 1,22p)"

# Attention: its window, F12 closes it.
ask $'send \x01'
ask "wait-text Attention 4 38 10"
assert_contains "the Attention window" ": Operational Assistant" "$(row_of 5)"
ask "key F12"
ask "wait-text 3. List of objects 7 6 10"
ask "wait-quiet 5"
assert_eq "the menu after the Attention window" "$(echo "$menu" | sed -n 1,22p)" "$(screen_of | sed -n 1,22p)"
ask "quit"

# What the host got: F1 (the cursor on the option field, no field modified), the saved screen
# (opcode 04, the image starting 04 12), Enter; System request (flag 04), the answer to Cancel
# invite (opcode 0A), the saved screen, Enter with the line's empty field; the same with option 3;
# Attention (flag 40), the answer to Cancel invite, the saved screen, F12.
got=$(records | tail -n +3 | sed 's/^\(.\{4\}12A0000004000004\)0412.*/\1 0412.../')
save='....12A0000004000004 0412...'
expected=$(
    record_with 00 00 "12 14 31"
    echo "$save"
    record_with 00 00 "0B 17 F1"
    record_with 04 00 ""
    record_with 00 0A ""
    echo "$save"
    record_with 00 00 "18 12 F1"
    record_with 04 00 ""
    record_with 00 0A ""
    echo "$save"
    # The line's field held blanks before the 3 was typed: they go with it.
    record_with 00 00 "18 13 F1 11 18 12 F3 $(printf '40%.0s' {1..39})"
    record_with 40 00 ""
    record_with 00 0A ""
    echo "$save"
    record_with 00 00 "0B 17 3C"
)
# The saved screens' lengths differ from one save to the next: compared by their shape only.
got=$(echo "$got" | sed 's/^.\{4\}\(12A0000004000004 0412...\)$/....\1/')
assert_eq "the records of the pop-ups" "$expected" "$got"
grep -qx '# system request option 3' "$log" || fail "the host did not take option 3: $(grep '^#' "$log" | tr '\n' ' ')"

# --- the window: the message-waiting light, Print, Help on an error --------------------------------
# Scroll Lock is bound to Help (the 5250 Help key, as an attention key) and Pause to Print for
# this test: the X server's Shift+Print Screen is System request, not the key map's Print.
printf 'MAPKEY=0145037031\r\nMAPKEY=0019037027080\r\n' >"$E2E_TMP/CORVANE.CFG"
stop_process "$HOST_PID"
log=$E2E_TMP/records-window.log
start_host --5250 --record-log "$log"
host="tn5250:127.0.0.1:$HOST_PORT"
prefix="corvane  Ver 3.4.0    $host  "
start_corvane "$host"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
caption_has() { [[ "$(caption "$window")" == "$prefix$1"* ]]; }
expect_status() {
    wait_until 10 caption_has "$1" || fail "$2: expected the caption to start \"$prefix$1\", actual \"$(caption "$window")\""
}
expect_status "06/53" "the sign-on panel"
type_text "$window" QSECOFR
send_keys "$window" Tab
type_text "$window" secret
send_keys "$window" Return
expect_status "18/20" "the main menu"
wait_until 10 eval '[ "$(caption "$window")" != *" X "* ]' || fail "the menu's keyboard stays locked"

type_text "$window" 5
send_keys "$window" Return
wait_until 10 eval '[[ "$(caption "$window")" == *" MW"* ]]' ||
    fail "option 5: no message-waiting mark in \"$(caption "$window")\""
type_text "$window" 6
send_keys "$window" Return
wait_until 10 eval 'grep -qx "# message light off" "$log"' || fail "option 6 was not taken"
wait_until 10 eval '[[ "$(caption "$window")" != *" MW"* ]]' ||
    fail "option 6: the message-waiting mark stays in \"$(caption "$window")\""

# Print: AID F6 with the cursor and nothing else.
n=$(records | wc -l)
send_keys "$window" Pause
wait_until 10 eval '[ "$(records | wc -l)" -gt '"$n"' ]' || fail "Print sent nothing"
assert_eq "the Print record" "$(record_with 00 00 "12 14 F6")" "$(records | tail -n1)"

# A letter in the numeric option field is an operator error; Help then asks the host for its
# help text with the error's code.
type_text "$window" x
wait_until 10 eval '[[ "$(caption "$window")" == *" X ERR"* ]]' || fail "no operator error: \"$(caption "$window")\""
n=$(records | wc -l)
send_keys "$window" Scroll_Lock
wait_until 10 eval '[ "$(records | wc -l)" -gt '"$n"' ]' || fail "Help in the error state sent nothing"
help=$(records | tail -n1)
assert_prefix "the help request" "000C12A0000004010000" "$help"
grep -qx "# help in error state, code ${help:20:4}: no help served" "$log" ||
    fail "the host did not take the help request: $(grep '^#' "$log" | tail -n3 | tr '\n' ' ')"
[ "${help:20:4}" != "0000" ] || fail "the help request carries no error code: $help"
stop_process "$CORVANE_PID"
stop_process "$HOST_PID"

e2e_log "PASS"
