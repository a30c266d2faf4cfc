#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# with warnings as errors, runs a short bounded run of each fuzz target, the
# page's tests, the checks of the workflows, then every other test.
#   bash scripts/test.sh               everything
#   bash scripts/test.sh --only PART   builds what changed and runs one part's tests:
#     core     the savestate format, the load/save session, and (as root) the
#              save on each file system this machine can mount and its crash states
#     cli      vantorra-cli
#     window   the editor window and its conversation
#     page     the page in Chromium (without the two slow files the whole run has:
#              the core against the CLI, and the 1 GiB savestates)
#     windows  the Windows programs under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

# Each part's CTest tests; a test's name is its program's name.
declare -A parts=(
    [core]='^tst_(conversions|fieldmap|process|save.*)$'
    [cli]='^tst_cli$'
    [window]='^tst_(conversation|editor)$'
    [page]=''
    [windows]=''
)
only=
case "${1:-}" in
"") ;;
--only)
    only=${2:-}
    [ -n "$only" ] && [ -n "${parts[$only]+set}" ] ||
        { echo "usage: bash scripts/test.sh [--only core|cli|window|page|windows]" >&2; exit 2; }
    ;;
*) echo "usage: bash scripts/test.sh [--only core|cli|window|page|windows]" >&2; exit 2 ;;
esac

if [ "$only" = windows ]; then
    exec bash scripts/windows.sh --test
fi
bash scripts/install-deps.sh test
if [ -z "$only" ]; then
    echo "== Fuzzing (${FUZZ_SECONDS:-30} s each)"
    FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh
fi

echo "== Building the tests into build-tests/"
configure_once build-tests -DCMAKE_BUILD_TYPE=Debug -DVANTORRA_SANITIZE=ON -DVANTORRA_WARNINGS_AS_ERRORS=ON
# A folder configured before the option existed gets it too.
grep -q '^VANTORRA_WARNINGS_AS_ERRORS:BOOL=ON$' build-tests/CMakeCache.txt ||
    cmake -S . -B build-tests -DVANTORRA_WARNINGS_AS_ERRORS=ON >/dev/null
if [ -z "$only" ]; then
    targets=(all)
elif [ "$only" = page ]; then
    targets=(vantorra-cli make-demo-state)
else
    mapfile -t targets < <(ctest --test-dir build-tests -N -R "${parts[$only]}" | sed -n 's/^ *Test *#[0-9]*: //p')
    # The save's tests on each file system also run vantorra-cli on a demo savestate.
    [ "$only" = core ] && targets+=(vantorra-cli make-demo-state)
fi
keep_saying "building the tests" cmake --build build-tests --target "${targets[@]}"

if [ -z "$only" ] || [ "$only" = page ]; then
    echo "== The page"
    if [ -z "$only" ]; then
        # Its core against build-tests' vantorra-cli, then the page itself in Chromium.
        bash scripts/web.sh --test build-tests
    else
        mapfile -t files < <(ls web/tests/*.test.js | grep -Ev '/(core|big)\.test\.js$')
        bash scripts/web.sh --test build-tests "${files[@]}"
    fi
fi
if [ -z "$only" ]; then
    echo "== The workflows"
    bash .ci/check-workflows.sh
fi
if [ "$only" != page ]; then
    echo "== CTest"
    QT_QPA_PLATFORM=offscreen keep_saying "testing" \
        ctest --test-dir build-tests --output-on-failure ${only:+-R "${parts[$only]}"}
fi
if [ -z "$only" ] || [ "$only" = core ]; then
    echo "== The save on each file system this machine can mount"
    bash scripts/filesystems.sh build-tests
    echo "== The save's crash states"
    keep_saying "cutting the power at each call" bash scripts/crashstates.sh build-tests
fi
if [ -z "$only" ]; then
    echo "== The Windows programs under Wine"
    bash scripts/windows.sh --test
fi
