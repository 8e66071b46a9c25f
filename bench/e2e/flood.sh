#!/usr/bin/env bash
# A host that never stops sending: busy full screens without a pause for 20 s (or --seconds N).
# Key presses during it are timed until their byte reaches the host (goals: p90 at most 100 ms,
# none over 500 ms), the program's resident memory is read at the start and the end (goal: within
# 20 MB), the repaints seen a second are counted for 2 s, then File > Exit is pressed and timed until
# the program has ended (goal: within 1 s).
#
#   bench/e2e/flood.sh BUILD_DIR [--seconds N] [--presses N]
source "$(dirname "$0")/setup.sh" "$1"
shift
bench_run flood --presses 50 "$@"
