#!/usr/bin/env bash
# Builds the programs and opens the editor on a fresh copy of the demo
# savestate (on a machine without a display, prints its fields instead).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORRA_TESTS=OFF
cmake --build build

demo=build/demo/vantorra-demo.zs1
build/demo/make-demo-state "$demo"
rm -f "$demo.bak"
echo "Demo savestate: $demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found, so here are the demo savestate's fields (vantorra-cli show):"
    exec build/cli/vantorra-cli show "$demo"
fi
exec build/vantorra-editor "$demo"
