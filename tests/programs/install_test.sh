#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the files the program uses, in the usual
# places; the desktop entry and the AppStream data pass their validators and name each other and
# the icon; every program has a man page that renders without a warning; the installed programs
# answer --version and --help.
source "$(dirname "$0")/lib.sh" "$@"

prefix=$TMP/prefix
cmake --install "$BUILD" --prefix "$prefix" >"$TMP/install.log" 2>&1 || {
    cat "$TMP/install.log" >&2
    fail "cmake --install failed"
}

assert_eq "installed files" "$(expected_files | sort)" "$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)"

desktop=$prefix/share/applications/org.corvane.Corvane.desktop
metainfo=$prefix/share/metainfo/org.corvane.Corvane.metainfo.xml
desktop-file-validate "$desktop" >"$TMP/desktop.log" 2>&1 || {
    cat "$TMP/desktop.log" >&2
    fail "desktop-file-validate refused the desktop entry"
}
# Hints are advice; errors and warnings are not taken.
! grep -Eq ': (error|warning):' "$TMP/desktop.log" || fail "desktop-file-validate: $(cat "$TMP/desktop.log")"
field() { sed -n "s/^$1=//p" "$desktop"; }
assert_eq "Name" "Corvane" "$(field Name)"
assert_eq "GenericName" "IBM i terminal" "$(field GenericName)"
assert_eq "Exec" "corvane --profile default --connect-dialog" "$(field Exec)"
assert_eq "Categories" "System;TerminalEmulator;" "$(field Categories)"
# The class of the window (WM_CLASS, as xprop shows it: "corvane", "corvane"), by which the desktop
# ties the running window to this entry.
assert_eq "StartupWMClass" "corvane" "$(field StartupWMClass)"
! grep -q 'hint:' "$TMP/desktop.log" || fail "desktop-file-validate has a hint: $(cat "$TMP/desktop.log")"
[ -n "$(field Comment)" ] || fail "the desktop entry has no Comment"
[ -n "$(field Keywords)" ] || fail "the desktop entry has no Keywords"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$(field Icon).svg" ] || fail "no icon for Icon=$(field Icon)"
icon=$prefix/share/icons/hicolor/scalable/apps/$(field Icon).svg
xmllint --noout "$icon" || fail "the icon is no well-formed SVG"
# It draws: rendered at 48 pixels, it is neither empty nor one colour.
if command -v rsvg-convert >/dev/null; then
    rsvg-convert -w 48 -h 48 "$icon" -o "$TMP/icon.png" || fail "the icon does not render"
    if command -v identify >/dev/null; then
        assert_eq "rendered icon size" "48x48" "$(identify -format '%wx%h' "$TMP/icon.png")"
        colours=$(identify -format '%k' "$TMP/icon.png")
        [ "$colours" -gt 8 ] || fail "the rendered icon has $colours colours"
    fi
fi

appstreamcli validate --no-net "$metainfo" >"$TMP/appstream.log" 2>&1 || {
    cat "$TMP/appstream.log" >&2
    fail "appstreamcli validate refused the AppStream data"
}
grep -q "<launchable type=\"desktop-id\">org.corvane.Corvane.desktop</launchable>" "$metainfo" ||
    fail "the AppStream data does not launch the desktop entry"
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the AppStream data does not name version $VERSION"

for program in "${PROGRAMS[@]}"; do
    page=$prefix/share/man/man1/$program.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    assert_eq "warnings of the page of $program" "" "$warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "the page of $program shows no NAME"
    zcat "$page" | grep -q "corvane $VERSION" || fail "the page of $program does not carry version $VERSION"
    zcat "$page" | grep -q '@' && fail "the page of $program has an unreplaced @...@"

    # From the prefix, without a display.
    assert_eq "$program --version" "$([ "$program" = corvane ] && echo "corvane $VERSION" || echo "$program (corvane) $VERSION")" \
        "$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version)"
    env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --help >"$TMP/help.txt" || fail "$program --help failed"
    grep -q "^Usage: $program " "$TMP/help.txt" || fail "$program --help shows no usage line"
    # The page and --help list the same options.
    page_text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g')
    for option in $(grep -oE -- '(^|[[:space:],])--[a-z][a-z-]*' "$TMP/help.txt" | grep -oE -- '--[a-z-]+' | sort -u); do
        grep -qF -- "$option" <<<"$page_text" || fail "the page of $program does not describe $option"
    done
    # The window's page leads to every other program of the package.
    if [ "$program" = corvane ]; then
        see_also=$(sed -n '/^SEE ALSO/,/^[A-Z]/p' <<<"$page_text")
        for other in "${PROGRAMS[@]}"; do
            [ "$other" = corvane ] || grep -qF "$other(1)" <<<"$see_also" ||
                fail "SEE ALSO of corvane(1) does not name $other(1): $see_also"
        done
    fi
done

# The installed runner finds its TLS module under lib/.../corvane/ of its own prefix (nothing is
# beside it in bin/): it signs on to the installed demo host over TLS, trusting the certificate
# that host made.
if [[ " ${PROGRAMS[*]} " == *" corvane-run "* && " ${PROGRAMS[*]} " == *" corvane-demohost "* ]]; then
    [ ! -e "$prefix/bin/corvane-tls.so" ] || fail "a TLS module is installed beside the programs"
    coproc HOST { exec "$prefix/bin/corvane-demohost" --tls --port 0 2>"$TMP/demohost.err"; }
    host_pid=$HOST_PID
    read -t 20 -r listening <&"${HOST[0]}" || fail "the installed demo host did not start"
    port=${listening##*:}
    fingerprint=$(sed -n 's/.*fingerprint \([0-9A-F:]*\)$/\1/p' "$TMP/demohost.err")
    printf 'MACRO Hello\nWAIT 01,37 Sign On\n' >"$TMP/corvane.mac"
    status=0
    (cd "$TMP" && env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/corvane-run" --macros corvane.mac \
        --trust "$fingerprint" --timeout 20 "tls:127.0.0.1:$port" Hello) >"$TMP/run.out" 2>"$TMP/run.err" ||
        status=$?
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
    assert_eq "the installed corvane-run over TLS (stderr: $(cat "$TMP/run.err"))" 0 "$status"
fi
exit 0
