#!/usr/bin/env bash
# Runs every benchmark binary in BUILD_DIR/bench and prints its results; extra arguments go to
# each binary (e.g. --benchmark_filter=typical). Benchmarks that draw run on the offscreen
# platform. Fails when a benchmark binary fails.
#
#   tools/run-bench.sh build
set -uo pipefail

build=${1:?usage: tools/run-bench.sh BUILD_DIR [benchmark options]}
shift
dir="$build/bench"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

benches=()
for b in "$dir"/*; do
    [ -f "$b" ] && [ -x "$b" ] && benches+=("$b")
done
if [ ${#benches[@]} -eq 0 ]; then
    echo "run-bench: no benchmarks in $dir (build first)" >&2
    exit 1
fi

failed=()
for b in "${benches[@]}"; do
    echo "=== $(basename "$b")"
    if ! "$b" --benchmark_color=false "$@"; then
        failed+=("$(basename "$b")")
    fi
    echo
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "run-bench: failed: ${failed[*]}" >&2
    exit 1
fi

# The end-to-end speed against xterm needs an X server of its own (Xvfb) and the X helpers.
if [ -x "$build/bench/e2e/corvane-e2e-bench" ] && command -v Xvfb >/dev/null 2>&1; then
    echo "=== end to end, against xterm"
    # On a real (virtual) X server, not the offscreen platform the drawing benchmarks use.
    env -u QT_QPA_PLATFORM bash "$(dirname "$0")/../bench/e2e/run.sh" "$build"
else
    echo "=== end to end: skipped (no Xvfb or no bench/e2e helpers in $build)"
fi
