#!/usr/bin/env bash
# Runs every fuzz target in BUILD_DIR/fuzz/bin for SECONDS each (default 60), starting from the
# seed corpus that each target writes itself into BUILD_DIR/fuzz/corpus/<target>. Inputs that
# crash are kept in BUILD_DIR/fuzz/crashes/<target>/. Fails when any target crashes.
#
#   tools/run-fuzz.sh build-fuzz 60
set -uo pipefail

build=${1:?usage: tools/run-fuzz.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
bin="$build/fuzz/bin"

shopt -s nullglob
targets=()
for t in "$bin"/*; do
    [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "run-fuzz: no fuzz targets in $bin (configure with -DCORVANE_FUZZ=ON and build first)" >&2
    exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
for t in "${targets[@]}"; do
    name=$(basename "$t")
    corpus="$build/fuzz/corpus/$name"
    crashes="$build/fuzz/crashes/$name"
    log="$build/fuzz/$name.log"
    mkdir -p "$corpus" "$crashes"
    if ! CORVANE_FUZZ_SEED_DIR="$corpus" "$t" -runs=0 >"$log" 2>&1; then
        echo "run-fuzz: $name could not write its seeds, see $log" >&2
        failed+=("$name")
        continue
    fi
    echo "run-fuzz: $name for ${seconds}s ($(ls "$corpus" | wc -l) inputs in the corpus)"
    if "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$log" | tail -n 2 | sed 's/^/    /'
    else
        echo "run-fuzz: $name FAILED; crashing input in $crashes, log in $log" >&2
        grep -E -A 30 'ERROR: |check failed|runtime error|deadly signal' "$log" | head -n 40 >&2
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "run-fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
echo "run-fuzz: ${#targets[@]} target(s) ran ${seconds}s each without a crash"
