#!/usr/bin/env bash
# Builds the editor and opens it on a fresh copy of the demo savestate.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build_programs

demo=build/demo/vantorra-demo.zs1
build/demo/make-demo-state "$demo"
rm -f "$demo.bak"
echo "Demo savestate: $demo"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found, so here are the demo savestate's fields (vantorra-cli show):"
    exec build/cli/vantorra-cli show "$demo"
fi
exec build/vantorra-editor "$demo"
