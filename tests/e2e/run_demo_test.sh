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
exit 0
