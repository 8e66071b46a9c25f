#!/usr/bin/env bash
# Every program's --help and --version without a display, touching no file; an option that is no
# option, and a profile name that is refused, give exit 64 with the usage line on standard error
# and nothing on standard output.
source "$(dirname "$0")/lib.sh" "$@"

# Runs a program with no display and an empty configuration home; leaves its status in $status
# and its output in $TMP/out and $TMP/err.
run() {
    status=0
    (cd "$TMP/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$TMP/config" "$@") \
        >"$TMP/out" 2>"$TMP/err" || status=$?
}
mkdir -p "$TMP/cwd"

version_of() { [ "$1" = corvane ] && echo "corvane $VERSION" || echo "$1 (corvane) $VERSION"; }

for program in "${PROGRAMS[@]}"; do
    binary=$BUILD/$program
    run "$binary" --version
    assert_eq "$program --version: status" 0 "$status"
    assert_eq "$program --version" "$(version_of "$program")" "$(cat "$TMP/out")"
    assert_eq "$program --version: standard error" "" "$(cat "$TMP/err")"

    run "$binary" --help
    assert_eq "$program --help: status" 0 "$status"
    assert_eq "$program --help: standard error" "" "$(cat "$TMP/err")"
    head -n1 "$TMP/out" | grep -q "^Usage: $program " || fail "$program --help: no usage line: $(head -n1 "$TMP/out")"
    grep -q -- '--version' "$TMP/out" || fail "$program --help does not list --version"

    for bad in --bogus --hostname=as400a; do
        run "$binary" "$bad" as400a
        assert_eq "$program $bad: status" 64 "$status"
        assert_eq "$program $bad: standard output" "" "$(cat "$TMP/out")"
        grep -q "^Usage: $program " "$TMP/err" || fail "$program $bad: no usage line on standard error: $(cat "$TMP/err")"
        grep -q "unknown option: ${bad%%=*}" "$TMP/err" || fail "$program $bad: the option is not named: $(cat "$TMP/err")"
    done
done

# corvane: the help names the host texts and the files; a refused profile never starts the window.
run "$BUILD/corvane" --help
for part in --profile --dir telnets: CORVANE.CFG CORVANE.HST corvane.mac CORVANE.SCR CORVANE.PEM CORVANE.TRUST; do
    grep -q -- "$part" "$TMP/out" || fail "corvane --help does not mention $part"
done
for name in a/b .. $'a\x1bb' ''; do
    run "$BUILD/corvane" --profile "$name" as400a
    assert_eq "--profile '$name': status" 64 "$status"
    grep -q "^corvane: .*profile" "$TMP/err" || fail "--profile '$name': no reason: $(cat "$TMP/err")"
    grep -q "^Usage: corvane " "$TMP/err" || fail "--profile '$name': no usage line"
done
for line in "--profile" "--dir" "--profile work --dir $TMP"; do
    # shellcheck disable=SC2086
    run "$BUILD/corvane" $line
    assert_eq "corvane $line: status" 64 "$status"
done

# Without a display the window says so in one line, with the way to run it headless, and ends with
# 64 before the toolkit starts (which would abort with 134); a display named that does not answer
# is the same. Nothing else is touched meanwhile.
number=59999
[ -e /tmp/.X11-unix/X$number ] && number=""
for display in "" ${number:+:$number}; do
    status=0
    (cd "$TMP/cwd" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${display:+DISPLAY=$display} \
        XDG_CONFIG_HOME="$TMP/config" "$BUILD/corvane" --profile work as400a) >"$TMP/out" 2>"$TMP/err" || status=$?
    assert_eq "corvane with DISPLAY '$display': status" 64 "$status"
    assert_eq "corvane with DISPLAY '$display': standard output" "" "$(cat "$TMP/out")"
    assert_eq "corvane with DISPLAY '$display': lines on standard error" 1 "$(wc -l <"$TMP/err")"
    grep -q "^corvane: Corvane needs a display.*xvfb-run corvane" "$TMP/err" ||
        fail "corvane with DISPLAY '$display': no reason and hint: $(cat "$TMP/err")"
done

# Nothing was made: no profile folder, nothing in the working directory.
[ ! -e "$TMP/config" ] || fail "a run that only printed made $TMP/config"
assert_eq "files in the working directory" "" "$(ls -A "$TMP/cwd")"

# Under strace: --help and --version (with a profile named) open no file to write, make, rename
# or remove nothing, and open none of the program's own files.
if command -v strace >/dev/null; then
    for words in "--help" "--version" "--profile work --help" "--dir $TMP/d --version" "--bogus"; do
        # shellcheck disable=SC2086
        run strace -f -qq -o "$TMP/trace" -e trace=%file "$BUILD/corvane" $words
        if ! grep -q 'execve(' "$TMP/trace" 2>/dev/null; then
            echo "[$TEST_NAME] strace cannot trace here; the file check is left out" >&2
            break
        fi
        writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|mkdir|rename|unlink|chdir|truncate|CORVANE|corvane\.mac' "$TMP/trace" |
            grep -v '^[0-9]* execve(' || true)
        assert_eq "files touched by corvane $words" "" "$writes"
    done
fi
exit 0
