#!/usr/bin/env bash
# Profiles in the built program: --profile NAME makes its folder under XDG_CONFIG_HOME on first
# use (mode 0700), runs the macros of the profile's corvane.mac and saves the configuration there,
# and leaves the folder it was started from alone; a profile folder that cannot be made is named
# in a box, after which the program runs with its defaults and writes nothing anywhere.
source "$(dirname "$0")/lib.sh" "$@"

start_xvfb

export XDG_CONFIG_HOME=$E2E_TMP/config
folder=$XDG_CONFIG_HOME/corvane/work
# The program's own files in a folder, one a line.
own_files() { (cd "$1" && find . -maxdepth 1 \( -name 'CORVANE.*' -o -name corvane.mac \) | sort); }

# Prints a window of the program that is none of the ones given, once there is one.
new_window() {
    local id known
    for _ in $(seq 100); do
        for id in $(windows_of "$CORVANE_PID"); do
            known=no
            for old in "$@"; do [ "$id" = "$old" ] && known=yes; done
            [ "$known" = no ] && echo "$id" && return 0
        done
        sleep 0.1
    done
    return 1
}

# File > Save configuration, answered Yes; prints the id of the confirmation box.
save_configuration() {
    local window=$1 box menu
    open_menu "$window" alt+f
    menu=$(windows_of "$CORVANE_PID")
    xdotool key s
    # shellcheck disable=SC2086
    box=$(new_window $menu) || fail "no confirmation box appeared"
    send_keys "$box" alt+y
    echo "$box"
}

# First use: the folder and its parents are made, private; the configuration is saved there.
start_corvane --profile work
window=$(wait_window '^Corvane$' 15) || fail "no Corvane window appeared"
[ -d "$folder" ] || fail "the profile folder $folder was not made"
assert_eq "mode of the profile folder" 700 "$(stat -c %a "$folder")"
assert_eq "mode of corvane/" 700 "$(stat -c %a "$XDG_CONFIG_HOME/corvane")"
save_configuration "$window" >/dev/null
wait_until 5 test -s "$folder/CORVANE.CFG" || fail "the configuration was not saved in the profile folder"
stop_process "$CORVANE_PID"

# The profile's macro file is the one read: its Start macro sends "hello" once connected.
printf 'MACRO Start\r\nSEND hello\r\n' >"$folder/corvane.mac"
printf '\x18OK' >"$E2E_TMP/answer.bin"
start_testhost --send-file "$E2E_TMP/answer.bin" --send-after 13
start_corvane --profile work 127.0.0.1 start "$TESTHOST_PORT"
window=$(wait_window 'Ver 3\.4\.0' 15) || fail "no window with the title prefix appeared"
wait_received_bytes 13 || fail "the profile's macro did not run: $(testhost_received)"
assert_eq "bytes of the profile's macro" "58 1B 5B 44 20 1B 5B 44 68 65 6C 6C 6F" "$(testhost_received)"
stop_process "$CORVANE_PID"
stop_process "$TESTHOST_PID"
assert_eq "the program's files in the folder it was started from" "" "$(own_files "$E2E_TMP")"
assert_eq "the profile's files" "./CORVANE.CFG ./corvane.mac" "$(own_files "$folder" | tr '\n' ' ' | sed 's/ $//')"

# A profile folder that cannot be made (its configuration home is a file): a box, then the
# window with the defaults; saving fails and writes nothing, here or in the temporary folder.
printf 'not a folder\n' >"$E2E_TMP/plain"
mkdir -p "$E2E_TMP/tmp"
XDG_CONFIG_HOME=$E2E_TMP/plain TMPDIR=$E2E_TMP/tmp start_corvane --profile work
box=$(new_window) || fail "no box about the profile folder appeared"
# The box is titled "Corvane" as the main window starts: it is told apart as a dialog.
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the main window came before the box"
send_keys "$box" Return
window=$(wait_window '^Corvane$' 15) || fail "no Corvane window after the box"
confirmation=$(save_configuration "$window")
new_window "$window" "$confirmation" >/dev/null || fail "saving into no folder reported nothing"
assert_eq "the program's files in the folder it was started from" "" "$(own_files "$E2E_TMP")"
# (The toolkit keeps its runtime folder there when XDG_RUNTIME_DIR is not set.)
assert_eq "the program's files in the temporary folder" "" \
    "$(find "$E2E_TMP/tmp" \( -name 'CORVANE*' -o -name 'corvane*' -o -name '*.mac' \) -print)"
assert_eq "the file in the way" "not a folder" "$(cat "$E2E_TMP/plain")"
stop_process "$CORVANE_PID"

# A --dir folder that others may write in: said in a box before the window, which then works as
# always; a link put there in place of CORVANE.CFG is not written through.
mkdir -m 0777 "$E2E_TMP/shared"
chmod 0777 "$E2E_TMP/shared"
printf 'important\n' >"$E2E_TMP/important.txt"
ln -s "$E2E_TMP/important.txt" "$E2E_TMP/shared/CORVANE.CFG"
start_corvane --dir "$E2E_TMP/shared"
box=$(new_window) || fail "no box about the folder others can write"
xprop -id "$box" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "the main window came before the box about the folder"
send_keys "$box" Return
window=$(wait_window '^Corvane$' 15) || fail "no Corvane window after the box about the folder"
confirmation=$(save_configuration "$window")
new_window "$window" "$confirmation" >/dev/null || fail "saving through the planted link reported nothing"
assert_eq "the file the link points at" "important" "$(cat "$E2E_TMP/important.txt")"
stop_process "$CORVANE_PID"
e2e_log "PASS"
