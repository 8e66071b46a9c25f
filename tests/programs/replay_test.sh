#!/usr/bin/env bash
# corvane-replay reads a trace as a stream: a file that is no trace is refused by its first bytes
# whatever its size (a 2 GB file, /dev/zero), a trace with a line longer than any record is
# refused where that line begins, and a trace of millions of small records is played in the
# memory of one line. Each runs under a 256 MB address-space limit, where reading the whole file
# first ran out of memory (or aborted with an uncaught std::bad_alloc).
source "$(dirname "$0")/lib.sh" "$@"
REPLAY=$BUILD/corvane-replay

# A sanitizer reserves terabytes of address space for its shadow: there the limit cannot apply.
if ldd "$REPLAY" | grep -q libasan; then
    limited() { "$@"; }
else
    limited() { (ulimit -v 262144 && exec "$@"); }
fi

# Runs the replay on FILE under the limit; leaves its status in $status, its output in $out.
replay() {
    status=0
    out=$(limited "$REPLAY" "$@" 2>&1) || status=$?
}

truncate -s 2G "$TMP/big.bin"
replay "$TMP/big.bin"
assert_eq "a 2 GB file that is no trace: exit code" 2 "$status"
assert_eq "a 2 GB file that is no trace: message" \
    "corvane-replay: $TMP/big.bin: line 1: not a trace (the file does not begin with \"corvane-trace\")" "$out"

replay /dev/zero
assert_eq "/dev/zero: exit code" 2 "$status"
assert_eq "/dev/zero: message" \
    "corvane-replay: /dev/zero: line 1: not a trace (the file does not begin with \"corvane-trace\")" "$out"

printf 'corvane-trace 2 typed=redacted\r\n0 recv 1 "a"\r\n' >"$TMP/long.trace"
truncate -s 2G "$TMP/long.trace"
replay "$TMP/long.trace"
assert_eq "a line longer than any record: exit code" 2 "$status"
grep -q "^corvane-replay: $TMP/long.trace: line 3 (offset 46): the line is longer than " <<<"$out" ||
    fail "a line longer than any record: $out"
rm -f "$TMP/big.bin" "$TMP/long.trace"

# Three million passes of one byte each (45 MB): held in memory whole, they took about 400 MB.
{
    printf 'corvane-trace 2 typed=redacted\r\n0 open raw "h"\r\n0 recv 22 "\\x18\\x1b[2;2HDense trace end"\r\n'
    awk 'BEGIN { for (i = 0; i < 3000000; ++i) printf "1 recv 1 \"\\x07\"\r\n" }'
} >"$TMP/dense.trace"
replay "$TMP/dense.trace"
assert_eq "a record-dense trace: exit code" 0 "$status"
assert_eq "a record-dense trace: its second line" " Dense trace end" "$(sed -n 2p <<<"$out" | cut -c1-16)"

echo "[$TEST_NAME] PASS"
