#!/usr/bin/env bash
# The install step, tools/install-deps.sh: `make run` installs only what running needs, and every
# program the tests, benchmarks and tool scripts start comes from a package the install step
# installs (or from one every Debian system has), so `make test` passes on a clean machine.
source "$(dirname "$0")/lib.sh" "$@"

command -v dpkg-query >/dev/null || skip "not a Debian system (no dpkg-query)"
deps=$SOURCE/tools/install-deps.sh

"$deps" --list --run >"$TMP/run" || fail "install-deps.sh --list --run failed"
"$deps" --list --test >"$TMP/test" || fail "install-deps.sh --list --test failed"
"$deps" --list >"$TMP/default" || fail "install-deps.sh --list failed"
cmp -s "$TMP/test" "$TMP/default" || fail "without --run the install step does not install the test tools"
[ -s "$TMP/run" ] || fail "install-deps.sh --list --run lists nothing"
missing=$(sort "$TMP/run" | comm -23 - <(sort "$TMP/test"))
[ -z "$missing" ] || fail "--test leaves out packages that running needs: $missing"
for tool in clang-14 libclang-rt-14-dev libbenchmark-dev xterm strace xvfb xdotool imagemagick openbox; do
    ! grep -qx "$tool" "$TMP/run" || fail "make run would install the test tool $tool"
done
! "$deps" --bogus >/dev/null 2>&1 || fail "install-deps.sh took an unknown option"

# The packages the install step brings, with everything they depend on, as installed here.
closure() {
    local -A seen=()
    local level=("$@") next p
    while [ ${#level[@]} -gt 0 ]; do
        next=()
        for p in "${level[@]}"; do
            [ -n "${seen[$p]:-}" ] && continue
            seen[$p]=1
            next+=("$p")
        done
        [ ${#next[@]} -gt 0 ] || break
        mapfile -t level < <(dpkg-query -W -f='${Depends}, ${Pre-Depends}\n' "${next[@]}" 2>/dev/null |
            tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/:any//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
    done
    printf '%s\n' "${!seen[@]}"
}
mapfile -t listed <"$TMP/test"
closure "${listed[@]}" | sort -u >"$TMP/closure"

# The Debian package that holds a program (by its path, or by its name in the usual folders).
owner() {
    local path=$1 name
    name=$(basename "$path")
    dpkg-query -S "$(readlink -f "$path")" "$path" "/usr/bin/$name" "/bin/$name" "/usr/sbin/$name" 2>/dev/null |
        sed -n 's/^\([^:,]*\).*: .*/\1/p' | grep -v '^diversion by' | head -n 1
}

# Every word in a command's place in the scripts: at a line's start, after a pipe, a separator,
# a command substitution, then/do/else, and the words that run another command.
mapfile -t scripts < <(cd "$SOURCE" && find tests bench tools -name '*.sh' -printf '%p\n' | sort)
scripts+=(Makefile)
words=$(cd "$SOURCE" && grep -hvE '^[[:space:]]*#' "${scripts[@]}" |
    grep -oE '(^|[|;&`]|\$\(|\b(then|do|else|exec|env|command -v|timeout [0-9.]+))[[:space:]]*[A-Za-z][A-Za-z0-9_.+-]*([[:space:]]|$|\))' |
    sed -E 's/^.*[|;&`(][[:space:]]*//; s/^[[:space:]]*(then|do|else|exec|env|command -v|timeout [0-9.]+)[[:space:]]+//' |
    tr -d ' \t)' | sort -u)

unlisted=()
for word in $words; do
    [ "$(type -t "$word")" = file ] || continue # a builtin, a function or not installed here
    path=$(type -P "$word")
    package=$(owner "$path")
    [ -n "$package" ] || continue # not from a package (a local installation)
    package=${package%:*}
    base=$(dpkg-query -W -f='${Essential} ${Priority}' "$package" 2>/dev/null)
    case "$base" in yes* | *required) continue ;; esac
    grep -qx "$package" "$TMP/closure" || unlisted+=("$word ($package)")
done
[ ${#unlisted[@]} -eq 0 ] || fail "programs the scripts start that the install step does not install: ${unlisted[*]}"
exit 0
