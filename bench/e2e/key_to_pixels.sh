#!/usr/bin/env bash
# Key press to the echo's pixels, beside xterm in one run. The shared measuring tool (termperf, with
# sockcat as xterm's socket client) is the loopback host: it presses a key through XTEST, echoes the
# byte back at once and watches the cursor cell's pixels until they change. Each run measures
# Corvane and xterm one after the other, the order swapped from run to run, so both see the same
# load; per run it prints both medians and 99th percentiles, of the pixels and of the byte at the
# host, and their ratios. Then the start-up: spawn to the first host screen painted, alternately.
#
#   bench/e2e/key_to_pixels.sh BUILD_DIR [--runs N] [--presses N] [--startups N] [--perf DIR]
#
# Goals: pixels median at most xterm's (ratio <= 1.0) in at least 5 of 7 runs, pixels p99 at most
# 2 ms, key to host median ratio at most 1.05, first screen painted at most xterm's in 5 of 7.
# --perf names the tool's folder (default ../shared/perf beside the checkout, or TERMPERF_DIR);
# its programs are built into the scratch folder. Reports and ends with status 0 in any case.
source "$(dirname "$0")/setup.sh" "$1"
source "$(dirname "$0")/termperf.sh"
shift

runs=7
presses=200
startups=7
perf=${TERMPERF_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/perf}
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2 ;;
    --presses) presses=$2 ;;
    --startups) startups=$2 ;;
    --perf) perf=$2 ;;
    *) skip "unknown option $1 (usage: key_to_pixels.sh BUILD_DIR [--runs N] [--presses N] [--startups N] [--perf DIR])" ;;
    esac
    shift 2
done

[ -x "$CORVANE" ] || skip "no program $CORVANE (build it first)"
termperf_prepare "$perf"

corvane_cmd=("$CORVANE" 127.0.0.1 '*NONE' '{PORT}')

# measure corvane|xterm MODE [OPTIONS...]: one termperf line (the programs run in the scratch folder).
measure() {
    local who=$1
    shift
    if [ "$who" = corvane ]; then
        (cd "$E2E_TMP" && "$TERMPERF" "$@" --greet -- "${corvane_cmd[@]}")
    else
        (cd "$E2E_TMP" && "$TERMPERF" "$@" -- "${XTERM_CMD[@]}")
    fi
}

results=$E2E_TMP/results.txt
: >"$results"
echo "key_to_pixels: $runs runs of $presses presses each, Corvane and xterm alternately (ms)"
printf '  %-4s %-28s %-28s %-11s %s\n' run "corvane pixels med / p99" "xterm pixels med / p99" "pixel ratio" \
    "host: corvane / xterm med, ratio"
for ((run = 1; run <= runs; run++)); do
    measure_pair "$run" pixels_median keyecho --first "$FIRST_SCREEN" --presses "$presses"
    cpm=$(value pixels_median "${measured[corvane]}")
    cpp=$(value pixels_p99 "${measured[corvane]}")
    xpm=$(value pixels_median "${measured[xterm]}")
    xpp=$(value pixels_p99 "${measured[xterm]}")
    cwm=$(value wire_median "${measured[corvane]}")
    xwm=$(value wire_median "${measured[xterm]}")
    pr=$(ratio "$cpm" "$xpm")
    wr=$(ratio "$cwm" "$xwm")
    printf '  %-4s %-28s %-28s %-11s %s / %s, %s\n' "$run" "$cpm / $cpp" "$xpm / $xpp" "$pr" "$cwm" "$xwm" "$wr"
    echo "$cpm $cpp $xpm $xpp $pr $cwm $xwm $wr" >>"$results"
done

done_runs=$(measured_runs 5)
echo "  corvane pixels median $(summary 1), p99 $(summary 2)"
echo "  xterm   pixels median $(summary 3), p99 $(summary 4)"
echo "  pixel ratio $(summary 5); at most 1.0 in $(at_most 5 1.0) of $done_runs runs (goal: 5 of 7)"
echo "  corvane pixels p99 at most 2 ms in $(at_most 2 2.0) of $done_runs runs (goal: all)"
echo "  key to host: corvane median $(summary 6), xterm $(summary 7); ratio $(summary 8) (goal: median at most 1.05)"

((startups > 0)) || exit 0
echo
echo "start-up to the first host screen painted: $startups runs each, alternately (ms)"
: >"$results"
for ((run = 1; run <= startups; run++)); do
    measure_pair "$run" painted_ms startup --stream "$FIRST_SCREEN"
    cp=$(value painted_ms "${measured[corvane]}")
    xp=$(value painted_ms "${measured[xterm]}")
    r=$(ratio "$cp" "$xp")
    printf '  %-4s corvane %-8s xterm %-8s ratio %s\n' "$run" "$cp" "$xp" "$r"
    echo "$cp $xp $r" >>"$results"
done
done_runs=$(measured_runs 3)
echo "  corvane $(summary 1); xterm $(summary 2)"
echo "  ratio $(summary 3); at most 1.0 in $(at_most 3 1.0) of $done_runs runs (goal: 5 of 7)"
exit 0
