#!/usr/bin/env bash
# Key to wire end to end: 200 presses of "a" through XTEST into the focused Corvane window on an
# Xvfb display, each timed from just before the press until its byte arrives at the loopback host;
# beside it, in the same run and alternating in blocks, the same for xterm running a plain loopback
# client in raw mode. Prints median and 99th percentile of both (goals: Corvane's p99 at most 2 ms
# and at most xterm's).
#
#   bench/e2e/key_to_wire.sh BUILD_DIR [--presses N]
source "$(dirname "$0")/setup.sh" "$1"
shift
bench_run key-to-wire "$@"
