#!/usr/bin/env bash
# Shows the editor on the demo savestate under a virtual X server and saves
# a picture of each page: docs/screenshot.png (General),
# docs/screenshot-boy.png and docs/screenshot-dog.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build_programs test
work=$(mktemp -d)
trap 'kill "${editor:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
build/demo/make-demo-state "$work/demo.zs1"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 400x340x24 -nolisten tcp &
xvfb=$!
sleep 1
DISPLAY=$display build/vantorra-editor "$work/demo.zs1" &
editor=$!
sleep 2

mkdir -p docs
# The screen is black around the window, so trimming leaves the window.
shoot() { DISPLAY=$display import -window root -trim +repage "$1"; }
shoot docs/screenshot.png
# Ctrl+Tab moves to the next page while the tab strip has the focus.
DISPLAY=$display xdotool mousemove 50 40 click 1
for page in boy dog; do
    DISPLAY=$display xdotool key ctrl+Tab
    sleep 0.5
    shoot "docs/screenshot-$page.png"
done
echo "Saved docs/screenshot.png, docs/screenshot-boy.png and docs/screenshot-dog.png"
