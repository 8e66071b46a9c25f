#!/usr/bin/env bash
# corvane-run's speed and cost against local demo hosts, each figure beside its reference in the
# same run:
#   1. a sign-on macro, start to exit: corvane-run against the window (corvane under Xvfb, the
#      same macro ending in EXIT), medians of --runs N (5) runs each; goal: ratio at most 2;
#   2. 100 hosts with -j 32 (100 demo hosts, since a demo host serves one terminal at a time)
#      against one host alone; goal: at most 3 x;
#   3. the peak memory (maximum resident set) of one run; goal: below 30 MB;
#   4. the CPU time of a run that waits 10 s in a WAIT; goal: below 1 % of a core.
#
#   bench/e2e/runner.sh BUILD_DIR [--runs N]
source "$(dirname "$0")/setup.sh" "$1"
shift
RUNS=5
while [ $# -gt 0 ]; do
    case $1 in
    --runs) RUNS=$2; shift 2 ;;
    *) fail "unknown option $1" ;;
    esac
done
RUNNER=$BUILD/corvane-run
[ -x "$RUNNER" ] || skip "no program $RUNNER (build it first)"
[ -x /usr/bin/time ] || skip "GNU time (/usr/bin/time) is not installed"

cat >"$E2E_TMP/corvane.mac" <<'MACROS'
MACRO SignOn
WAIT 01,37 Sign On
SEND QUSER
SEND %TAB
SEND secret
SEND %ENTER
WAIT 01,31 Demo Host Main Menu
EXIT
MACRO Stall
WAIT 01,37 Sign On
WAIT 12,05 Never there
MACROS

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

start_host
PORT=$HOST_PORT
HOST=127.0.0.1:$PORT

# 1. The sign-on, runner and window.
runner_times=()
for ((i = 0; i < RUNS; i++)); do
    t0=$(now)
    (cd "$E2E_TMP" && env -u DISPLAY "$RUNNER" --timeout 30 "$HOST" SignOn) || fail "corvane-run SignOn failed"
    t1=$(now)
    runner_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
done
start_xvfb
window_times=()
for ((i = 0; i < RUNS; i++)); do
    t0=$(now)
    (cd "$E2E_TMP" && timeout 30 "$CORVANE" 127.0.0.1 SignOn "$PORT") >"$E2E_TMP/corvane.log" 2>&1 ||
        fail "corvane SignOn did not end by itself"
    t1=$(now)
    window_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')")
done
runner_median=$(printf '%s\n' "${runner_times[@]}" | median)
window_median=$(printf '%s\n' "${window_times[@]}" | median)
printf 'sign-on, start to exit (median of %d): corvane-run %.3f s, window %.3f s, ratio %s (goal: at most 2)\n' \
    "$RUNS" "$runner_median" "$window_median" "$(ratio "$runner_median" "$window_median")"

# 2. 100 hosts with -j 32, against one.
pids=()
: >"$E2E_TMP/hosts.txt"
for ((i = 0; i < 100; i++)); do
    start_host
    echo "127.0.0.1:$HOST_PORT" >>"$E2E_TMP/hosts.txt"
done
head -n1 "$E2E_TMP/hosts.txt" >"$E2E_TMP/one.txt"
t0=$(now)
(cd "$E2E_TMP" && env -u DISPLAY "$RUNNER" --timeout 60 --hosts one.txt SignOn >one.json) || fail "one host failed"
t1=$(now)
(cd "$E2E_TMP" && env -u DISPLAY "$RUNNER" --timeout 60 --hosts hosts.txt -j 32 SignOn >many.json) ||
    fail "100 hosts failed: $(tail -n1 "$E2E_TMP/many.json")"
t2=$(now)
(cd "$E2E_TMP" && env -u DISPLAY "$RUNNER" --timeout 60 --hosts hosts.txt -j 34 SignOn >many34.json) ||
    fail "100 hosts with -j 34 failed: $(tail -n1 "$E2E_TMP/many34.json")"
t3=$(now)
one=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
many=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
many34=$(awk -v a="$t2" -v b="$t3" 'BEGIN { print b - a }')
# 100 hosts 32 at a time are 4 rounds of runs: 4 x one host is the floor of that figure.
printf '100 hosts, -j 32: %.3f s; one host: %.3f s; ratio %s (floor: 4 rounds; goal: at most 3)\n' \
    "$many" "$one" "$(ratio "$many" "$one")"
printf '100 hosts, -j 34 (3 rounds): %.3f s; ratio %s\n' "$many34" "$(ratio "$many34" "$one")"

# 3. Memory of one run; 4. CPU time of a 10 s wait.
rss=$(cd "$E2E_TMP" && env -u DISPLAY /usr/bin/time -f '%M' "$RUNNER" --timeout 30 "$HOST" SignOn 2>&1 >/dev/null | tail -n1)
printf 'peak memory of one run: %.1f MB (goal: below 30 MB)\n' "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')"
cpu=$(cd "$E2E_TMP" && env -u DISPLAY /usr/bin/time -f '%U %S %e' "$RUNNER" --timeout 10 "$HOST" Stall 2>&1 >/dev/null | tail -n1)
read -r user sys wall <<<"$cpu"
printf 'a WAIT of 10 s: %.3f s of CPU in %.2f s, %.3f %% of a core (goal: below 1 %%)\n' \
    "$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" "$wall" \
    "$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN { print 100 * (u + s) / w }')"
