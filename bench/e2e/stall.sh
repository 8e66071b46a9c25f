#!/usr/bin/env bash
# A host that stops reading: a 16 MB paste (or --bytes N) to a host that reads nothing for 20 s (or
# --seconds N). Meanwhile the File menu is opened with Alt+F and closed with Escape, again and
# again, each opening timed until the menu shows (goal: within 100 ms every time); then the host
# reads, and the paste must arrive whole and in order.
#
#   bench/e2e/stall.sh BUILD_DIR [--bytes N] [--seconds N]
source "$(dirname "$0")/setup.sh" "$1"
shift
bench_run stall "$@"
