#!/usr/bin/env bash
# Builds the editor and opens it on a fresh copy of the demo savestate.
#   bash scripts/run.sh [--help]
# Installs only what building and running need (with sudo when not root).
set -euo pipefail
case "${1:-}" in
"") ;;
-h | --help)
    sed -n '2,4s/^# \{0,1\}//p' "$0"
    exit 0
    ;;
*) echo "usage: bash scripts/run.sh [--help]" >&2; exit 2 ;;
esac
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
