#!/usr/bin/env bash
# Records a new reference test under tests/ref/NAME from a session trace:
#
#   tools/record-reference.sh NAME TRACE            from a trace made with corvane --trace TRACE
#   tools/record-reference.sh NAME -- [ARGS...]     runs build/corvane --trace with ARGS (host,
#                                                    macro, port); the session is recorded until
#                                                    Corvane ends (File > Exit)
#
# The folder gets the trace as "trace" and the screen it replays to as "screen" (corvane-replay
# --attrs), which is printed for a look before it is committed. The test ref.NAME runs once cmake
# has been run again. BUILD names the build directory (build unless given).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
name=${1:?usage: $0 NAME TRACE | NAME -- [CORVANE ARGS...]}
shift
case $name in
*/* | .* | '') echo "$0: a reference name is one plain folder name, not \"$name\"" >&2; exit 1 ;;
esac
folder=tests/ref/$name
[ -e "$folder" ] && { echo "$0: $folder exists already" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "${1:-}" = "--" ]; then
    shift
    "$BUILD/corvane" --trace "$scratch/trace" "$@"
    trace=$scratch/trace
else
    trace=${1:?usage: $0 NAME TRACE | NAME -- [CORVANE ARGS...]}
fi

# A reference is shared: it must not hold what was typed.
if head -n1 "$trace" | grep -q 'typed=kept'; then
    echo "$0: $trace was made with --trace-keys; record it again without, so that it holds no typed byte" >&2
    exit 1
fi
"$BUILD/corvane-replay" --attrs "$trace" >"$scratch/screen" # exits 2 for a damaged trace

mkdir -p "$folder"
cp "$trace" "$folder/trace"
cp "$scratch/screen" "$folder/screen"
cat "$folder/screen"
echo "recorded $folder; run cmake again to get the test ref.$name"
