# shellcheck shell=bash disable=SC2034
# Shared by tests/programs/*_test.sh:   source "$(dirname "$0")/lib.sh" "$@"
# Gives BUILD, SOURCE, PROGRAMS (the installed programs), VERSION, TMP (a scratch folder removed
# at the end), fail, skip, assert_eq.
set -u -o pipefail

BUILD=$(cd "${1:?usage: $0 BUILD_DIR SOURCE_DIR PROGRAM...}" && pwd)
SOURCE=$(cd "${2:?usage: $0 BUILD_DIR SOURCE_DIR PROGRAM...}" && pwd)
shift 2
PROGRAMS=("$@")
VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
LIBDIR=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$BUILD/CMakeCache.txt")
# The TLS module the programs load on their first TLS session, relative to the prefix.
TLS_MODULE=$LIBDIR/corvane/corvane-tls.so
TEST_NAME=$(basename "$0" .sh)
TMP=$(mktemp -d "${TMPDIR:-/tmp}/corvane-$TEST_NAME.XXXXXX")
trap 'code=$?; rm -rf "$TMP"; exit $code' EXIT

fail() {
    printf '[%s] FAIL: %s\n' "$TEST_NAME" "$*" >&2
    exit 1
}

skip() {
    printf '[%s] SKIP: %s\n' "$TEST_NAME" "$*" >&2
    exit 77
}

assert_eq() {
    [ "$2" = "$3" ] || fail "$1: expected [$2], found [$3]"
}

# The files an installation holds, relative to its prefix, for the programs given.
expected_files() {
    local program
    for program in "${PROGRAMS[@]}"; do
        echo "bin/$program"
        echo "share/man/man1/$program.1.gz"
    done
    echo "$TLS_MODULE"
    echo share/applications/org.corvane.Corvane.desktop
    echo share/icons/hicolor/scalable/apps/org.corvane.Corvane.svg
    echo share/metainfo/org.corvane.Corvane.metainfo.xml
    echo share/doc/corvane/README.md
    echo share/doc/corvane/corvane.mac
    echo share/doc/corvane/copyright
    echo lib/python3/dist-packages/corvane/__init__.py
}

[ -n "$VERSION" ] || fail "no project version in $BUILD/CMakeCache.txt"
[ -n "$LIBDIR" ] || fail "no CMAKE_INSTALL_LIBDIR in $BUILD/CMakeCache.txt"
[ ${#PROGRAMS[@]} -gt 0 ] || fail "no programs given"
