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
[ -f "$perf/termperf.c" ] && [ -f "$perf/sockcat.c" ] && [ -f "$perf/gen_stream.py" ] ||
    skip "no measuring tool in $perf (give --perf DIR)"
command -v xterm >/dev/null || skip "xterm is not installed"
command -v gcc >/dev/null || skip "gcc is not installed"
gcc -O2 -o "$E2E_TMP/termperf" "$perf/termperf.c" -lX11 -lXtst -lpthread 2>"$E2E_TMP/gcc.log" &&
    gcc -O2 -o "$E2E_TMP/sockcat" "$perf/sockcat.c" 2>>"$E2E_TMP/gcc.log" ||
    skip "the measuring tool does not build (libx11-dev, libxtst-dev): $(head -c 300 "$E2E_TMP/gcc.log")"
python3 "$perf/gen_stream.py" first 0 "$E2E_TMP/first.bin" >/dev/null || skip "gen_stream.py failed"
start_xvfb

termperf=$E2E_TMP/termperf
first=$E2E_TMP/first.bin
corvane_cmd=("$CORVANE" 127.0.0.1 '*NONE' '{PORT}')
xterm_cmd=(xterm -geometry 80x24 +sb -fa 'DejaVu Sans Mono' -fs 11 -e "$E2E_TMP/sockcat" -r 127.0.0.1 '{PORT}')

# measure corvane|xterm MODE [OPTIONS...]: one termperf line (the programs run in the scratch folder).
measure() {
    local who=$1
    shift
    if [ "$who" = corvane ]; then
        (cd "$E2E_TMP" && "$termperf" "$@" --greet -- "${corvane_cmd[@]}")
    else
        (cd "$E2E_TMP" && "$termperf" "$@" -- "${xterm_cmd[@]}")
    fi
}

# value KEY LINE: the value of key=value in a termperf line, "-" when absent.
value() {
    local v
    v=$(sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2")
    echo "${v:--}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }

results=$E2E_TMP/results.txt
: >"$results"
echo "key_to_pixels: $runs runs of $presses presses each, Corvane and xterm alternately (ms)"
printf '  %-4s %-28s %-28s %-11s %s\n' run "corvane pixels med / p99" "xterm pixels med / p99" "pixel ratio" \
    "host: corvane / xterm med, ratio"
for ((run = 1; run <= runs; run++)); do
    order=(corvane xterm)
    ((run % 2 == 0)) && order=(xterm corvane)
    declare -A line=()
    for who in "${order[@]}"; do
        line[$who]=$(measure "$who" keyecho --first "$first" --presses "$presses")
        grep -q 'pixels_median=' <<<"${line[$who]}" || e2e_log "$who not measured: ${line[$who]:-no output}"
    done
    cpm=$(value pixels_median "${line[corvane]}")
    cpp=$(value pixels_p99 "${line[corvane]}")
    xpm=$(value pixels_median "${line[xterm]}")
    xpp=$(value pixels_p99 "${line[xterm]}")
    cwm=$(value wire_median "${line[corvane]}")
    xwm=$(value wire_median "${line[xterm]}")
    pr=$(ratio "$cpm" "$xpm")
    wr=$(ratio "$cwm" "$xwm")
    printf '  %-4s %-28s %-28s %-11s %s / %s, %s\n' "$run" "$cpm / $cpp" "$xpm / $xpp" "$pr" "$cwm" "$xwm" "$wr"
    echo "$cpm $cpp $xpm $xpp $pr $cwm $xwm $wr" >>"$results"
    unset line
done

# summary COLUMN: "min-max, median" of a column of the results.
summary() {
    awk -v c="$1" '$c != "-" && $c != "" { v[n++] = $c + 0 } END {
        if (!n) { print "-"; exit }
        for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        m = n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2
        printf "%.3f-%.3f, median %.3f", v[0], v[n - 1], m }' "$results"
}
at_most() { awk -v c="$1" -v limit="$2" '$c != "-" && $c != "" && $c + 0 <= limit { k++ } END { print k + 0 }' "$results"; }
done_runs=$(awk '$5 != "-" && $5 != ""' "$results" | wc -l)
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
    order=(corvane xterm)
    ((run % 2 == 0)) && order=(xterm corvane)
    declare -A line=()
    for who in "${order[@]}"; do
        line[$who]=$(measure "$who" startup --stream "$first")
        grep -q 'painted_ms=' <<<"${line[$who]}" || e2e_log "$who not measured: ${line[$who]:-no output}"
    done
    cp=$(value painted_ms "${line[corvane]}")
    xp=$(value painted_ms "${line[xterm]}")
    r=$(ratio "$cp" "$xp")
    printf '  %-4s corvane %-8s xterm %-8s ratio %s\n' "$run" "$cp" "$xp" "$r"
    echo "$cp $xp $r" >>"$results"
    unset line
done
done_runs=$(awk '$3 != "-" && $3 != ""' "$results" | wc -l)
echo "  corvane $(summary 1); xterm $(summary 2)"
echo "  ratio $(summary 3); at most 1.0 in $(at_most 3 1.0) of $done_runs runs (goal: 5 of 7)"
exit 0
