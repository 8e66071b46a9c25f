#!/usr/bin/env bash
# The Debian package CPack builds: its file list is the installation under /usr, its control
# data names the package, the version and a dependency for every shared library the programs
# need (as dpkg-shlibdeps finds them), and the programs run from the unpacked package.
source "$(dirname "$0")/lib.sh" "$@"

command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (dpkg-dev) is not installed"

cpack --config "$BUILD/CPackConfig.cmake" -B "$TMP/out" >"$TMP/cpack.log" 2>&1 || {
    cat "$TMP/cpack.log" >&2
    fail "cpack failed"
}
arch=$(dpkg --print-architecture)
deb=$TMP/out/corvane_${VERSION}_$arch.deb
[ -f "$deb" ] || fail "no package $deb: $(ls "$TMP/out")"

# Files only (directories aside), with their modes: programs executable, the rest not.
listed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' | sort -k2)
expected=$(expected_files | sed 's|^|usr/|' | sort | while read -r f; do
    case $f in usr/bin/*) echo "-rwxr-xr-x $f" ;; *) echo "-rw-r--r-- $f" ;; esac
done)
assert_eq "files of the package" "$expected" "$listed"

control() { dpkg-deb -f "$deb" "$1"; }
assert_eq "Package" "corvane" "$(control Package)"
assert_eq "Version" "$VERSION" "$(control Version)"
assert_eq "Architecture" "$arch" "$(control Architecture)"
name_address='^[^<>]*[^<>[:space:]] <[^<>@[:space:]]+@[^<>@[:space:]]+>$'
[[ "$(control Maintainer)" =~ $name_address ]] ||
    fail "the Maintainer is no \"Name <address>\": $(control Maintainer)"
[ -n "$(control Description)" ] || fail "no Description"
# The copyright file, in Debian's machine-readable format: its header, then a Files paragraph
# with its copyright and licence.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/corvane/copyright) ||
    fail "no usr/share/doc/corvane/copyright in the package"
assert_eq "the copyright file's format" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" \
    "$(head -n1 <<<"$copyright")"
for field in Upstream-Name Upstream-Contact Files Copyright License; do
    grep -Eq "^$field: [^[:space:]]" <<<"$copyright" || fail "the copyright file has no $field: $copyright"
done
grep -q '^Files: \*$' <<<"$copyright" || fail "the copyright file covers no Files: *"
! grep -q '@' <<<"$(grep -v '^Upstream-Contact:' <<<"$copyright")" || fail "the copyright file has an unreplaced @...@"
depends=$(control Depends)
[ -n "$depends" ] || fail "no Depends"

# Every library a program needs belongs to a package the control data depends on.
root=$TMP/root
dpkg-deb -x "$deb" "$root"
owner() {
    local path=$1 found
    for candidate in "$path" "$(readlink -f "$path")" "/usr$path" "${path#/usr}"; do
        found=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
    done
    return 1
}
# The TLS library comes with the module the programs load, not with the programs themselves.
module=$root/usr/$TLS_MODULE
objdump -p "$module" | grep -q 'NEEDED *libssl\.so' || fail "the TLS module does not need libssl"
echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -q '^libssl' ||
    fail "Depends names no libssl: $depends"
needs() { # needs FILE NAME: every library FILE needs belongs to a package Depends names
    local binary=$1 program=$2 library path package
    for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }'); do
        path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib { print $3 }')
        [ -n "$path" ] && [ "$path" != "not" ] || fail "$program: $library is not found"
        package=$(owner "$path") || fail "$program: no package owns $path"
        echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/|.*//' | grep -qx "$package" ||
            fail "$program needs $library of $package, which Depends does not name: $depends"
    done
}
needs "$module" "the TLS module"
! objdump -h "$module" | grep -q '\.debug_info' || fail "the TLS module is not stripped"
for program in "${PROGRAMS[@]}"; do
    binary=$root/usr/bin/$program
    [ -x "$binary" ] || fail "no $binary in the package"
    ! objdump -h "$binary" | grep -q '\.debug_info' || fail "$program is not stripped"
    needs "$binary" "$program"
    expected_version=$([ "$program" = corvane ] && echo "corvane $VERSION" || echo "$program (corvane) $VERSION")
    assert_eq "$program --version from the package" "$expected_version" \
        "$(env -u DISPLAY -u WAYLAND_DISPLAY "$binary" --version)"
done
exit 0
