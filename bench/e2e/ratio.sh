#!/usr/bin/env bash
# The byte path beside the interpreter alone: screens, moves and sgr streams of 10 MiB (or --bytes N)
# and screens of ten times that, each fed to this build's interpreter in passes of 8000 bytes and to
# the program over loopback on an Xvfb display, alternately, 7 runs (or --runs N); prints the medians
# and the ratio program / interpreter (the goal for screens: at most 1.5).
#
# With --baseline PATH (another build of corvane) that program is measured too, alternating.
#
#   bench/e2e/ratio.sh BUILD_DIR [--bytes N] [--runs N] [--baseline PATH]
source "$(dirname "$0")/setup.sh" "$1"
shift
runs=(--runs 7)
for a in "$@"; do [ "$a" = --runs ] && runs=(); done
bench_run ratio "${runs[@]}" "$@"
