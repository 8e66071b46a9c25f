#!/usr/bin/env bash
# Connected and idle: the host sends its first screen and then nothing. Counts how often each of
# the program's threads is scheduled over 20 s (or --seconds N); the goal is 0: nothing wakes the
# process while nothing happens. Then the resident memory of the idle session (goal: at most 35 MB).
#
#   bench/e2e/idle.sh BUILD_DIR [--seconds N]
source "$(dirname "$0")/setup.sh" "$1"
shift
bench_run idle "$@"
