# The key-press benchmarks' shared measuring, sourced by key_to_pixels.sh and key_to_pixels_5250.sh
# after setup.sh:
#
#   source "$(dirname "$0")/termperf.sh"
#
# Builds the shared measuring tool (termperf, and sockcat as xterm's socket client) into the
# scratch folder, runs Corvane and xterm in turn through the script's own measure function, and
# sums the runs up. Whatever keeps it from measuring ends the benchmark with a report (setup.sh's
# skip), never with a failure.

# termperf_prepare PERF_DIR: builds termperf and sockcat from PERF_DIR, writes the first host screen
# (first.bin) and starts Xvfb. Sets TERMPERF, FIRST_SCREEN and XTERM_CMD (xterm on sockcat, which
# connects to the port termperf puts in place of {PORT}).
termperf_prepare() {
    local perf=$1
    [ -f "$perf/termperf.c" ] && [ -f "$perf/sockcat.c" ] && [ -f "$perf/gen_stream.py" ] ||
        skip "no measuring tool in $perf (give --perf DIR)"
    command -v xterm >/dev/null || skip "xterm is not installed"
    command -v gcc >/dev/null || skip "gcc is not installed"
    gcc -O2 -o "$E2E_TMP/termperf" "$perf/termperf.c" -lX11 -lXtst -lpthread 2>"$E2E_TMP/gcc.log" &&
        gcc -O2 -o "$E2E_TMP/sockcat" "$perf/sockcat.c" 2>>"$E2E_TMP/gcc.log" ||
        skip "the measuring tool does not build (libx11-dev, libxtst-dev): $(head -c 300 "$E2E_TMP/gcc.log")"
    python3 "$perf/gen_stream.py" first 0 "$E2E_TMP/first.bin" >/dev/null || skip "gen_stream.py failed"
    start_xvfb
    TERMPERF=$E2E_TMP/termperf
    FIRST_SCREEN=$E2E_TMP/first.bin
    XTERM_CMD=(xterm -geometry 80x24 +sb -fa 'DejaVu Sans Mono' -fs 11 -e "$E2E_TMP/sockcat" -r 127.0.0.1 '{PORT}')
}

# measure_pair RUN KEY [ARGS...]: one line from `measure corvane ARGS...` and one from
# `measure xterm ARGS...` (the script's own function) into measured[corvane] and measured[xterm].
# The order swaps from run to run, so both programs see the same load; a line without KEY= is
# logged as not measured.
measure_pair() {
    local run=$1 key=$2 who
    shift 2
    local order=(corvane xterm)
    ((run % 2 == 0)) && order=(xterm corvane)
    declare -gA measured=()
    for who in "${order[@]}"; do
        measured[$who]=$(measure "$who" "$@")
        grep -q "$key=" <<<"${measured[$who]}" || e2e_log "$who not measured: ${measured[$who]:-no output}"
    done
}

# value KEY LINE: the value of key=value in a line, "-" when absent.
value() {
    local v
    v=$(sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2")
    echo "${v:--}"
}

# ratio A B: A / B to two places, "-" when either is missing or B is 0.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'; }

# The runs' figures go to the file $results, a line a run, "-" for a figure that was not measured.

# summary COLUMN: "min-max, median" of a column of the results.
summary() {
    awk -v c="$1" '$c != "-" && $c != "" { v[n++] = $c + 0 } END {
        if (!n) { print "-"; exit }
        for (i = 0; i < n; i++) for (j = i + 1; j < n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        m = n % 2 ? v[int(n / 2)] : (v[n / 2 - 1] + v[n / 2]) / 2
        printf "%.3f-%.3f, median %.3f", v[0], v[n - 1], m }' "$results"
}

# at_most COLUMN LIMIT: how many runs have a figure at most LIMIT in that column.
at_most() { awk -v c="$1" -v limit="$2" '$c != "-" && $c != "" && $c + 0 <= limit { k++ } END { print k + 0 }' "$results"; }

# measured_runs COLUMN: how many runs have a figure in that column.
measured_runs() { awk -v c="$1" '$c != "-" && $c != ""' "$results" | wc -l; }
