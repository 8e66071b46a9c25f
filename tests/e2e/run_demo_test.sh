#!/usr/bin/env bash
# tools/run-demo.sh (make run) puts the package's example corvane.mac into the run folder when that
# folder has none, so the Macro menu of the demo has macros; a corvane.mac already there stays as
# it is. Corvane is a stand-in here that notes what it found and ends; the demo host is the real one.
source "$(dirname "$0")/lib.sh" "$@"

SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
start_xvfb

fake=$E2E_TMP/build
mkdir -p "$fake"
ln -s "$DEMOHOST" "$fake/corvane-demohost"
cat >"$fake/corvane" <<'STUB'
#!/bin/sh
{ echo "args: $*"; cat corvane.mac; } >"$(dirname "$0")/seen.log"
STUB
chmod +x "$fake/corvane"

"$SOURCE/tools/run-demo.sh" "$fake" >"$E2E_TMP/run-demo.log" 2>&1 || fail "run-demo.sh failed: $(cat "$E2E_TMP/run-demo.log")"
cmp -s "$SOURCE/packaging/corvane.mac" "$fake/run/corvane.mac" || fail "the example macros are not in the run folder"
grep -q "^MACRO Logon" "$fake/seen.log" || fail "Corvane did not find the macros: $(cat "$fake/seen.log")"
assert_contains "what run-demo.sh says" "example macros" "$(cat "$E2E_TMP/run-demo.log")"

printf 'MACRO Mine\r\nSEND x\r\n' >"$fake/run/corvane.mac"
"$SOURCE/tools/run-demo.sh" "$fake" >"$E2E_TMP/run-demo.log" 2>&1 || fail "run-demo.sh failed the second time"
assert_eq "a corvane.mac of the user's" "$(printf 'MACRO Mine\r\nSEND x\r\n' | od -An -tx1)" \
    "$(od -An -tx1 <"$fake/run/corvane.mac")"

# MODE=5250: the demo host serves TN5250 (it opens with DO NEW-ENVIRON DO TERMINAL-TYPE) and
# Corvane is given its tn5250: host text, which heads the host list too.
cat >"$fake/corvane" <<'STUB'
#!/usr/bin/env bash
port=${1##*:}
exec 3<>"/dev/tcp/127.0.0.1/$port"
opening=$(head -c 6 <&3 | od -An -tx1 | tr -d ' \n')
{ echo "args: $*"; echo "opening: $opening"; } >"$(dirname "$0")/seen.log"
STUB
"$SOURCE/tools/run-demo.sh" "$fake" 5250 >"$E2E_TMP/run-demo.log" 2>&1 || fail "run-demo.sh 5250 failed: $(cat "$E2E_TMP/run-demo.log")"
grep -Eq "^args: tn5250:127\.0\.0\.1:[0-9]+$" "$fake/seen.log" || fail "no tn5250: host text: $(cat "$fake/seen.log")"
assert_contains "the demo host's opening" "opening: fffd27fffd18" "$(cat "$fake/seen.log")"
grep -Eq "^tn5250:127\.0\.0\.1:[0-9]+"$'\r'"$" "$fake/run/CORVANE.HST" || fail "the host list: $(cat "$fake/run/CORVANE.HST")"
"$SOURCE/tools/run-demo.sh" "$fake" 3270 >"$E2E_TMP/run-demo.log" 2>&1 && fail "run-demo.sh took an unknown mode"
assert_contains "the unknown mode" "unknown mode '3270'" "$(cat "$E2E_TMP/run-demo.log")"
exit 0
