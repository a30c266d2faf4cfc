#!/usr/bin/env bash
# Cross-compiles the core, vantorra-cli.exe and make-demo-state.exe for
# 64-bit Windows into build-windows/ (static: they need only Windows' own
# DLLs). With --test, runs their tests under Wine, in a Wine prefix of its
# own under build-windows/ (made once, then reused), with no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows
if [ ! -f build-windows/build.ninja ]; then
    mkdir -p build-windows
    cmake -S windows -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >build-windows/configure.log 2>&1 ||
        { cat build-windows/configure.log; exit 1; }
fi
cmake --build build-windows
[ "${1:-}" = --test ] || exit 0

export WINEPREFIX=$PWD/build-windows/wine WINEARCH=win64 WINEDEBUG=-all DISPLAY=
# No desktop integration: the prefix makes no menu entries or file links.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=/usr/lib/wine/wine64
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1
status=0
for test in tst_core_windows tst_cli_windows tst_statefile_windows; do
    "$wine" "build-windows/tests/$test.exe" || status=1
done
/usr/lib/wine/wineserver -k 2>/dev/null || true
exit $status
