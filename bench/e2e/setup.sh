# Shared start of the end-to-end benchmarks, sourced by throughput.sh and key_to_wire.sh:
#
#   source "$(dirname "$0")/setup.sh" "$@"    # $1: the build directory
#
# Reuses the end-to-end tests' helpers (Xvfb on a free display, a scratch directory, cleanup) and
# gives bench_run, which runs the measuring host corvane-e2e-bench with the programs and the
# scratch directory filled in. A benchmark reports and never fails a run: whatever keeps it from
# measuring is said, and the script still ends with status 0.

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e" && pwd)/lib.sh" "$@"

BENCH_HOST=$BUILD/bench/e2e/corvane-e2e-bench
BENCH_CLIENT=$BUILD/bench/e2e/corvane-e2e-client

# The tests' helpers fail or skip with a non-zero status; here both only end the benchmark.
fail() {
    e2e_log "not measured: $*"
    exit 0
}
skip() {
    e2e_log "not measured: $*"
    exit 0
}

# Prints the programs' own output, for a benchmark that could not measure everything.
bench_show_logs() {
    local f
    for f in "$E2E_TMP"/*.log; do
        [ -s "$f" ] || continue
        e2e_log "--- $(basename "$f")"
        sed 's/^/    /' "$f" >&2
    done
}

# bench_run MODE [OPTIONS...]: runs one benchmark of corvane-e2e-bench on the Xvfb display.
bench_run() {
    [ -x "$CORVANE" ] || skip "no program $CORVANE (build it first)"
    [ -x "$BENCH_HOST" ] && [ -x "$BENCH_CLIENT" ] ||
        skip "no $BENCH_HOST: it is built when the X11 and XTEST headers are there (libx11-dev, libxtst-dev)"
    command -v xterm >/dev/null || skip "xterm is not installed"
    start_xvfb
    local out=$E2E_TMP/result.txt status
    "$BENCH_HOST" "$@" --corvane "$CORVANE" --client "$BENCH_CLIENT" --workdir "$E2E_TMP" | tee "$out"
    status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ] || grep -q 'not measured\|run failed' "$out"; then
        [ "$status" -eq 0 ] || e2e_log "corvane-e2e-bench ended with status $status"
        bench_show_logs
    fi
    return 0
}
