#!/usr/bin/env bash
# Key press to the typed character's pixels in the 5250 mode, beside xterm's key echo in one run.
# In the 5250 mode a character typed into an input field is drawn by Corvane itself, with no round
# trip to the host; xterm's character is drawn once the host has echoed it. Each run measures both
# one after the other, the order swapped from run to run, so both see the same load:
#   xterm: the shared measuring tool (termperf keyecho, with sockcat as xterm's socket client) is
#     the loopback host that echoes each key at once, exactly as key_to_pixels.sh runs it;
#   Corvane: connected to `corvane-demohost --5250` (tn5250:127.0.0.1:PORT) through
#     corvane-key-to-pixels-local, which waits for the caption to show the cursor in the sign-on
#     panel's User field, then presses a letter and a Backspace in turn through XTEST, timing each
#     letter from the press until the cursor cell's pixels change (the character drawn, the cursor
#     moved on). The Backspace puts the cursor back, so every press is a local edit of the field's
#     first two positions; the tool also counts the bytes Corvane sent meanwhile (0 for a local
#     edit).
# Per run it prints both medians and 99th percentiles and the ratio corvane/xterm of the medians;
# at the end the median ratio and how many runs met the goal, and how much of Corvane's time was
# spent before its paint (the press until its caption changed, which it does as it takes the key).
#
#   bench/e2e/key_to_pixels_5250.sh BUILD_DIR [--runs N] [--presses N] [--perf DIR] [--cursor RR/CC]
#                                   [--back KEYSYM] [--vt]
#
# Goal: the 5250 mode's median at most half of xterm's (ratio <= 0.5). --cursor is where the
# sign-on panel puts the cursor (06/53, the User field, unless given); --back the key that puts it
# back after each letter (BackSpace unless given, an X key name: Left, say). --vt measures the VT100 mode
# against the plain demo host instead, where the host echoes what is typed (a check of the tool:
# there the ratio is about 1 and every press is sent). --perf names the shared tool's folder
# (default ../shared/perf beside the checkout, or TERMPERF_DIR); its programs are built into the
# scratch folder. Reports and ends with status 0 in any case.
source "$(dirname "$0")/setup.sh" "$1"
source "$(dirname "$0")/termperf.sh"
shift

runs=7
presses=200
cursor=06/53
back=BackSpace
vt=0
perf=${TERMPERF_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/../shared/perf}
usage="usage: key_to_pixels_5250.sh BUILD_DIR [--runs N] [--presses N] [--perf DIR] [--cursor RR/CC] [--back KEYSYM] [--vt]"
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2 ;;
    --presses) presses=$2 ;;
    --perf) perf=$2 ;;
    --cursor) cursor=$2 ;;
    --back) back=$2 ;;
    --vt)
        vt=1
        shift
        continue
        ;;
    *) skip "unknown option $1 ($usage)" ;;
    esac
    [ $# -ge 2 ] || skip "$1 needs a value ($usage)"
    shift 2
done

LOCAL_TOOL=$BUILD/bench/e2e/corvane-key-to-pixels-local
[ -x "$CORVANE" ] && [ -x "$DEMOHOST" ] || skip "no program $CORVANE or $DEMOHOST (build it first)"
[ -x "$LOCAL_TOOL" ] ||
    skip "no $LOCAL_TOOL: it is built when the X11 and XTEST headers are there (libx11-dev, libxtst-dev)"
termperf_prepare "$perf"

if [ "$vt" = 1 ]; then
    mode="the VT100 mode"
    start_host
    corvane_cmd=("$CORVANE" '127.0.0.1:{PORT}')
else
    mode="the 5250 mode"
    "$DEMOHOST" --help 2>&1 | grep -q -- --5250 || skip "this corvane-demohost has no --5250"
    start_host --5250
    corvane_cmd=("$CORVANE" 'tn5250:127.0.0.1:{PORT}')
fi

# measure corvane|xterm: one key=value line (the programs run in the scratch folder).
measure() {
    if [ "$1" = corvane ]; then
        "$LOCAL_TOOL" --host-port "$HOST_PORT" --cursor "$cursor" --back "$back" --workdir "$E2E_TMP" --presses "$presses" \
            -- "${corvane_cmd[@]}"
    else
        (cd "$E2E_TMP" && "$TERMPERF" keyecho --first "$FIRST_SCREEN" --presses "$presses" -- "${XTERM_CMD[@]}")
    fi
}

results=$E2E_TMP/results.txt
: >"$results"
echo "key_to_pixels_5250: $runs runs of $presses presses each, Corvane in $mode and xterm's key echo alternately (ms)"
printf '  %-4s %-28s %-28s %-7s %s\n' run "corvane pixels med / p99" "xterm pixels med / p99" ratio \
    "bytes sent by corvane for the letters"
for ((run = 1; run <= runs; run++)); do
    measure_pair "$run" pixels_median
    cpm=$(value pixels_median "${measured[corvane]}")
    cpp=$(value pixels_p99 "${measured[corvane]}")
    xpm=$(value pixels_median "${measured[xterm]}")
    xpp=$(value pixels_p99 "${measured[xterm]}")
    sent=$(value sent_letters "${measured[corvane]}")
    ccm=$(value caption_median "${measured[corvane]}")
    lost=$(value lost "${measured[corvane]}")
    r=$(ratio "$cpm" "$xpm")
    note=$sent
    [ "$lost" != - ] && [ "$lost" != 0 ] && note="$note ($lost presses drew nothing within 1 s)"
    printf '  %-4s %-28s %-28s %-7s %s\n' "$run" "$cpm / $cpp" "$xpm / $xpp" "$r" "$note"
    echo "$cpm $cpp $xpm $xpp $r $sent $ccm" >>"$results"
done

done_runs=$(measured_runs 5)
echo "  corvane pixels median $(summary 1), p99 $(summary 2)"
echo "  corvane press to the caption's change (the key taken, before the paint) median $(summary 7)"
echo "  xterm   pixels median $(summary 3), p99 $(summary 4)"
echo "  ratio corvane/xterm $(summary 5); at most 0.5 in $(at_most 5 0.5) of $done_runs runs (goal: at most 0.5)"
echo "  bytes corvane sent for the letters, per run: $(awk '{ s = s (NR > 1 ? " " : "") $6 } END { print s }' "$results") (a local edit sends none)"
exit 0
