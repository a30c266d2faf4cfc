#!/usr/bin/env bash
# Cross-compiles the core, vantorra-cli.exe, vantorra-editor.exe and
# make-demo-state.exe for 64-bit Windows into build-windows/ (static: they
# need only Windows' own DLLs). With --test, runs their tests under Wine, in
# a Wine prefix of its own under build-windows/ (made once, then reused),
# the window's on an Xvfb display of their own; with --bench, times
# vantorra-cli.exe show against a C floor under Wine and gives each
# program's size stripped; with --zip, packs both programs for players into
# build/vantorra-editor-windows-x64.zip; with --screenshots, puts a picture
# of each page of the window into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

mode=${1:-}
# What each use builds: the zip only the two programs it ships.
case "$mode" in
"" | --bench) targets=(all) ;;
--zip) targets=(vantorra-editor vantorra-cli) ;;
--test) targets=(tst_core_windows tst_cli_windows tst_statefile_windows tst_savecases_windows tst_editor_windows) ;;
--screenshots) targets=(tst_editor_windows make-demo-state) ;;
*) echo "usage: windows.sh [--test | --bench | --screenshots | --zip]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh windows
# The project's address for the About box (VANTORRA_HOMEPAGE), as the build of the programs takes it.
homepage=${VANTORRA_HOMEPAGE:-}
if [ ! -f build-windows/build.ninja ] || ! grep -qxF "VANTORRA_HOMEPAGE:STRING=$homepage" build-windows/CMakeCache.txt; then
    mkdir -p build-windows
    cmake -S windows -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release "-DVANTORRA_HOMEPAGE:STRING=$homepage" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" >build-windows/configure.log 2>&1 ||
        { cat build-windows/configure.log; exit 1; }
fi
echo "Building ${targets[*]} into build-windows/"
keep_saying "building the Windows programs" cmake --build build-windows --target "${targets[@]}"
[ -n "$mode" ] || exit 0
if [ "$mode" = --zip ]; then
    # Both programs stripped, the players' how-to and the licence, with
    # Windows' line ends: build/vantorra-editor-windows-x64.zip.
    folder=build/vantorra-editor-windows-x64
    rm -rf "$folder" "$folder.zip"
    mkdir -p "$folder"
    for program in editor/vantorra-editor cli/vantorra-cli; do
        x86_64-w64-mingw32-strip -o "$folder/$(basename "$program").exe" "build-windows/$program.exe"
    done
    sed 's/$/\r/' docs/windows-players.txt >"$folder/README.txt"
    sed 's/$/\r/' docs/package/copyright >"$folder/LICENSE.txt"
    (cd build && python3 -m zipfile -c vantorra-editor-windows-x64.zip vantorra-editor-windows-x64/ &&
        rm -rf vantorra-editor-windows-x64)
    ls -l "$folder.zip"
    exit 0
fi

export WINEPREFIX=$PWD/build-windows/wine WINEARCH=win64 WINEDEBUG=-all DISPLAY=
# No desktop integration: the prefix makes no menu entries or file links.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
WINE=/usr/lib/wine/wine64
export WINE
# An X display for the window's tests, with the prefix's Wine processes
# started on it; stop_display ends both.
start_display() {
    rm -f build-windows/display
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>build-windows/display 2>/dev/null &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    for _ in $(seq 100); do [ -s build-windows/display ] && break; sleep 0.1; done
    DISPLAY=:$(cat build-windows/display)
    export DISPLAY
}
stop_display() {
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    kill $xvfb
    wait $xvfb 2>/dev/null || true
    trap - EXIT
    DISPLAY=
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix build-windows/wine/"
    keep_saying "making the Wine prefix" --log build-windows/wineboot.log "$WINE" wineboot --init
fi
# Wine draws a title bar's buttons with the Marlett face (fonts-wine has
# it), which it looks for in the prefix's Fonts folder; without it they
# show as the letters "0 1 r".
marlett=$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf
[ -f "$marlett" ] || cp /usr/share/wine/fonts/marlett.ttf "$marlett"
if [ "$mode" = --screenshots ]; then
    # Each page of the window showing the demo savestate, drawn by Wine in
    # a desktop of its own (so that it has a frame), into docs/.
    start_display
    set_wine_dpi 96
    "$WINE" build-windows/demo/make-demo-state.exe build-windows/screenshot.zs1
    page=0
    for name in general boy dog; do
        echo "Picturing the window's $name page into docs/windows-$name.png"
        rm -f build-windows/pose.txt
        "$WINE" explorer /desktop=shot,400x400 build-windows/tests/tst_editor_windows.exe --pose $page \
            build-windows/screenshot.zs1 12 >build-windows/pose.txt &
        pose=$!
        for _ in $(seq 100); do [ -s build-windows/pose.txt ] && break; sleep 0.2; done
        sleep 2
        import -window root -crop "$(tr -d '\r' <build-windows/pose.txt)" +repage "docs/windows-$name.png"
        wait $pose
        page=$((page + 1))
    done
    stop_display
    exit 0
fi
if [ "$mode" = --bench ]; then
    for program in cli/vantorra-cli demo/make-demo-state; do
        x86_64-w64-mingw32-strip -o "build-windows/stripped.exe" "build-windows/$program.exe"
        echo "$(basename "$program").exe stripped: $(stat -c %s build-windows/stripped.exe) bytes (target <= 1 MB)"
    done
    rm build-windows/stripped.exe
    "$WINE" build-windows/demo/make-demo-state.exe build-windows/bench.zs1
    "$WINE" build-windows/bench/show_rounds.exe "${ROUNDS:-60}" build-windows/cli/vantorra-cli.exe \
        build-windows/bench/floor_show.exe build-windows/bench.zs1
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    x86_64-w64-mingw32-strip -o build-windows/stripped.exe build-windows/editor/vantorra-editor.exe
    echo "vantorra-editor.exe stripped: $(stat -c %s build-windows/stripped.exe) bytes (target <= 1.5 MB)"
    rm build-windows/stripped.exe
    start_display
    set_wine_dpi 96
    "$WINE" build-windows/bench/window_rounds.exe "${WINDOW_ROUNDS:-20}" build-windows/editor/vantorra-editor.exe \
        build-windows/bench/minimal_window.exe build-windows/bench/same_windows.exe
    stop_display
    exit 0
fi
# Every test program, the window's on a display of their own.
start_display
status=0
bash scripts/windows-tests.sh || status=1
stop_display
exit $status
