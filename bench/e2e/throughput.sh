#!/usr/bin/env bash
# Throughput end to end: 10 MiB of busy full screens (CAN, then every row positioned, rewritten and
# highlighted, and an end marker) sent over loopback to Corvane on an Xvfb display, timed from the
# first byte until the marker is in the window; then the same bytes to xterm running a plain
# loopback client, timed until xterm has ended. Three runs of each, alternated; prints the medians
# and the ratio Corvane / xterm (the goal is below 1).
#
# With --baseline PATH (another build of corvane, the one before a change) that program is measured
# too, alternating with this one, and the ratio printed (goal: at least 0.90).
#
# With --trace on, Corvane writing a session trace (--trace FILE) is measured too, alternating with
# the plain runs, and the ratio traced / plain printed (goal: at most 1.10).
#
#   bench/e2e/throughput.sh BUILD_DIR [--bytes N] [--runs N] [--baseline PATH] [--trace on]
source "$(dirname "$0")/setup.sh" "$1"
shift
bench_run throughput "$@"
