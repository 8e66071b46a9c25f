#!/usr/bin/env bash
# Runs the end-to-end speed benchmarks against xterm, each on its own Xvfb display, in about five
# minutes (and corvane-run beside the window, runner.sh):
#
#   bench/e2e/run.sh BUILD_DIR
#
# Needs the built corvane and bench/e2e/corvane-e2e-{bench,client} (built with the rest when the
# X11 and XTEST headers are installed), Xvfb and xterm. Always ends with status 0: benchmarks report.
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: $0 BUILD_DIR}
bash "$here/throughput.sh" "$build"
echo
bash "$here/key_to_wire.sh" "$build"
echo
bash "$here/key_to_pixels.sh" "$build" --runs 3 --startups 3
echo
bash "$here/key_to_pixels_5250.sh" "$build" --runs 3
echo
bash "$here/flood.sh" "$build"
echo
bash "$here/idle.sh" "$build"
echo
bash "$here/stall.sh" "$build"
echo
bash "$here/runner.sh" "$build"
echo
/usr/bin/python3 "$here/serve.py" "$build"
exit 0
