#!/usr/bin/env bash
# Runs the Windows build's test programs from build-windows/, each after a
# line naming it; all of them run even after one fails, and the status is
# 1 when any failed. On Windows itself (the CI's Windows runner, in Git
# Bash) they run natively, the window's at the system's DPI, and the cases
# Wine cannot show run too. scripts/windows.sh --test runs this under Wine,
# with WINE naming Wine's loader and the window's tests on an Xvfb display;
# the window's run again at 144 DPI there, as Wine takes the DPI from the
# registry.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

runner=()
if [ -n "${WINE:-}" ]; then
    runner=("$WINE")
elif [ "${OS:-}" != Windows_NT ]; then
    echo "The Windows test programs run on Windows; here, run them under Wine with bash scripts/windows.sh --test" >&2
    exit 2
fi
status=0
run_test() {  # $1: the program in build-windows/tests/; the rest: its options
    local program=$1
    shift
    echo "-- $program $*"
    keep_saying "running $program" "${runner[@]}" "build-windows/tests/$program.exe" "$@" || status=1
}

run_test tst_core_windows
run_test tst_cli_windows
run_test tst_statefile_windows
run_test tst_savecases_windows
if [ -n "${WINE:-}" ]; then
    set_wine_dpi 144
    run_test tst_editor_windows --dpi 144
    set_wine_dpi 96
fi
run_test tst_editor_windows
exit $status
