#!/usr/bin/env bash
# National code pages and device names in a 5250 session against the demo host, by real key
# presses: the host holds DSP01 as taken, so the session asks for DSP02 next (RFC 4777 section 7)
# and the caption shows it; the host serves CCSID 285, then 1146, and the pound sign (and in 1146
# the euro sign), typed with xdotool, reaches the host as the page's EBCDIC byte (5B, 9F) and is
# drawn on the screen, as the screen capture shows. Then corvane-run against a host that holds
# every name given: the session ends with the names; and a CCSID this machine has no page for.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

has_note() { grep -qxF "# $1" "$log" || fail "the host's log has no \"$1\": $(grep '^#' "$log" | tr '\n' '|')"; }
# Row `row` (1-based) of the last screen in CORVANE.SCR, its bytes as hexadecimal.
captured_row_hex() {
    local row=$1
    tail -n 24 "$E2E_TMP/CORVANE.SCR" | sed -n "${row}p" | tr -d '\r\n' | od -An -tx1 | tr -d ' \n'
}

# One session in CCSID `ccsid`: sign on, type `typed` on the command line, capture the screen,
# Enter. `typed_ebcdic` is what the host must get for it, `typed_shown` the screen's bytes
# (Windows-1252) for it, `currency_shown` those of the menu's line of currency signs.
session_in() {
    local ccsid=$1 typed=$2 typed_ebcdic=$3 typed_shown=$4 currency_shown=$5
    log=$E2E_TMP/records-$ccsid.log
    rm -f "$E2E_TMP/CORVANE.SCR"
    start_host --5250 --record-log "$log" --ccsid "$ccsid" --devices-in-use DSP01
    local host="tn5250:DSP01,DSP02@127.0.0.1:$HOST_PORT;ccsid=$ccsid"
    start_corvane "$host"
    window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no main window appeared"
    # The second name, after the host said the first is in use, stands in the caption's status.
    wait_until 10 eval 'caption "$window" | grep -q "^corvane  Ver 3.4.0    $host  06/53 .* DSP02"' ||
        fail "CCSID $ccsid: the caption does not show DSP02 on the sign-on panel: \"$(caption "$window")\""
    has_note "devname DSP01"
    has_note "devname DSP01 in use: asking for another"
    has_note "devname DSP02"
    has_note "display DSP02"
    # The keyboard type and the page the device is made with (RFC 4777 section 4).
    has_note "kbdtype UKB"
    has_note "codepage $ccsid"
    has_note "charset $([ "$ccsid" = 1146 ] && echo 695 || echo 697)"
    [ "$(grep -c '^# devname [A-Z0-9]*$' "$log")" = 2 ] || fail "CCSID $ccsid: a device name went out more than twice"
    wait_records 1 "CCSID $ccsid: the Query Reply"

    type_text "$window" QSECOFR
    send_keys "$window" Tab
    type_text "$window" secret
    send_keys "$window" Return
    wait_records 2 "CCSID $ccsid: the sign-on"
    wait_until 10 eval 'caption "$window" | grep -q "  18/20 "' ||
        fail "CCSID $ccsid: no main menu: \"$(caption "$window")\""
    # Tab to the command line (row 20, column 7), then the national characters.
    send_keys "$window" Tab
    wait_until 10 eval 'caption "$window" | grep -q "  20/07 "' || fail "CCSID $ccsid: Tab did not reach the command line"
    type_text "$window" "$typed"
    local col=$((7 + ${#typed}))
    wait_until 10 eval 'caption "$window" | grep -q "  20/0$col "' ||
        fail "CCSID $ccsid: \"$typed\" was not taken: \"$(caption "$window")\""
    open_menu "$window" alt+e
    xdotool key s
    wait_until 5 test -s "$E2E_TMP/CORVANE.SCR" || fail "Edit > Capture screen wrote nothing"
    # Row 11: "    Currency signs . . :  " and the host's bytes 5B 40 9F as this page shows them.
    assert_contains "CCSID $ccsid: the currency line drawn" \
        "$(printf 'Currency signs . . :  ' | od -An -tx1 | tr -d ' \n')$currency_shown" "$(captured_row_hex 14)"
    # Row 20: " ===> " then what was typed.
    assert_contains "CCSID $ccsid: what was typed drawn" "$(printf ' ===> ' | od -An -tx1 | tr -d ' \n')$typed_shown" \
        "$(captured_row_hex 20)"
    send_keys "$window" Return
    wait_records 3 "CCSID $ccsid: Enter with the command"
    # The cursor, Enter and the command field at row 20 column 7 with the page's bytes.
    assert_eq "CCSID $ccsid: the record of the command" \
        "$(record "14 $(printf '%02X' "$col") F1 11 14 07 $typed_ebcdic")" "$(records | sed -n 3p)"
    stop_process "$CORVANE_PID"
    stop_process "$HOST_PID"
}

# 285: the pound sign is 5B; the host's 9F is the currency sign there (A4 in Windows-1252).
session_in 285 "£" 5B a3 a320a4
# 1146: the same page with the euro at 9F.
session_in 1146 "£€" 5B9F a380 a32080

# Every name given in use: the run ends with the names, never sending one twice.
cat >"$E2E_TMP/corvane.mac" <<'MAC'
MACRO Signon
WAIT 01,37 Sign On
MAC
log=$E2E_TMP/records-run.log
start_host --5250 --record-log "$log" --devices-in-use DSP01,DSP02
status=0
(cd "$E2E_TMP" && "$BUILD/corvane-run" --timeout 20 "tn5250:DSP01,DSP02@127.0.0.1:$HOST_PORT" Signon) \
    >"$E2E_TMP/run.out" 2>&1 || status=$?
assert_eq "the run's exit code" 2 "$status"
assert_contains "the run's message" "All the device names given are in use: DSP01, DSP02." "$(cat "$E2E_TMP/run.out")"
has_note "devname DSP01 in use: asking for another"
has_note "devname DSP02 in use: asking for another"
[ "$(grep -c '^# devname [A-Z0-9]*$' "$log")" = 2 ] || fail "the run sent a name more than once: $(grep '^#' "$log" | tr '\n' '|')"
# A CCSID with no code page on this machine: nothing is connected, the reason says why.
status=0
(cd "$E2E_TMP" && "$BUILD/corvane-run" --timeout 20 "tn5250:DSP03@127.0.0.1:$HOST_PORT;ccsid=999" Signon) \
    >"$E2E_TMP/run.out" 2>&1 || status=$?
assert_eq "the exit code for CCSID 999" 2 "$status"
assert_contains "the message for CCSID 999" "There is no code page for CCSID 999 on this machine" "$(cat "$E2E_TMP/run.out")"
grep -q '^# devname DSP03' "$log" && fail "a session was opened for CCSID 999"
stop_process "$HOST_PID"

e2e_log "PASS"
