#!/usr/bin/env bash
# Checks the workflows in .github/workflows: each is valid against GitHub's
# schema (action-validator, as .ci/package-lock.json pins it), each step runs
# one of the repository's scripts and that script exists, and each action is
# pinned to a full commit.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -f .ci/node_modules/.package-lock.json ] || [ .ci/package-lock.json -nt .ci/node_modules/.package-lock.json ]; then
    (cd .ci && npm ci --no-audit --no-fund --loglevel=error)
fi

faults=0
fault() {
    echo "$1" >&2
    faults=$((faults + 1))
}
for workflow in .github/workflows/*.yml; do
    before=$faults
    .ci/node_modules/.bin/action-validator "$workflow" >&2 || fault "$workflow: not a valid workflow (above)"
    while read -r command; do
        [[ $command =~ ^bash\ ([^ ]+) ]] || { fault "$workflow: a step runs \"$command\", not a script of the repository"; continue; }
        [ -f "${BASH_REMATCH[1]}" ] || fault "$workflow: calls ${BASH_REMATCH[1]}, which does not exist"
    done < <(sed -n 's/^ *\(- \)\{0,1\}run: *\([^ ]\)/\2/p' "$workflow")  # (a bare "run:" heads a job's defaults)
    while read -r action; do
        [[ $action =~ ^[A-Za-z0-9_.-]+/[A-Za-z0-9_./-]+@[0-9a-f]{40}$ ]] ||
            fault "$workflow: $action is not pinned to a full commit"
    done < <(sed -n 's/^ *\(- \)\{0,1\}uses: *//p' "$workflow")
    [ "$faults" -eq "$before" ] && echo "$workflow: valid, its scripts exist, its actions are pinned"
done
exit $((faults > 0))
