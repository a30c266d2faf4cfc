#!/usr/bin/env bash
# scripts/lib.sh's keep_saying: its lines reach standard output while the
# command's own output goes to a log, it gives the command's status, and
# nothing it started holds the caller's pipe once the command has ended.
set -euo pipefail
lib=$(cd "$(dirname "$0")/.." && pwd)/scripts/lib.sh
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The command ends only once a line saying it still runs has reached the
# caller's output, however long that takes.
said=$(KEEP_SAYING_SECONDS=1 bash -c 'source "$1"; keep_saying "waiting" --log "$2/log" \
    bash -c "echo its own line; until grep -q still \"\$0\"; do sleep 0.1; done" "$2/said"; echo "status $?"' \
    _ "$lib" "$scratch" | tee "$scratch/said")
[[ $said == *"... still waiting ("*" s)"* ]] || fail "no line saying it still runs: $said"
[[ $said == *"status 0" ]] || fail "it did not end with the command's status 0: $said"
[ "$(cat "$scratch/log")" = "its own line" ] || fail "the log holds: $(cat "$scratch/log")"

# With an hour between lines, the caller's pipe closes when the command
# ends (a sleep left behind would hold it for the hour: the test's timeout
# fails it), and the command's status comes back.
said=$(KEEP_SAYING_SECONDS=3600 bash -c 'source "$1"; keep_saying "failing" bash -c "echo out; exit 3"; echo "status $?"' \
    _ "$lib")
[ "$said" = $'out\nstatus 3' ] || fail "said: $said"
echo "keep_saying: every check held"
