#!/usr/bin/env bash
# Measures load, save, start-up and memory, each against a floor measured
# interleaved with it in the same run, and prints a table of ratios.
# Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

bash scripts/install-deps.sh bench
configure_once build-bench -DCMAKE_BUILD_TYPE=Release -DVANTORRA_BENCH=ON -DVANTORRA_TESTS=OFF
keep_saying "building the benchmarks" --log build-bench/build.log cmake --build build-bench ||
    { cat build-bench/build.log; exit 1; }

# On the build's disk rather than a tmpfs, so that syncs cost what they cost.
work=$(mktemp -d "$PWD/build-bench/work-XXXXXX")
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
build-bench/demo/make-demo-state "$work/demo.zs1"
# A savestate-shaped 512 MiB file: the demo, then a hole up to 512 MiB.
cp "$work/demo.zs1" "$work/large.zs1"
truncate -s 512M "$work/large.zs1"

number=$((200 + RANDOM % 100))
Xvfb ":$number" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -S "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
done
[ -S "/tmp/.X11-unix/X$number" ] || { echo "Xvfb did not start on :$number" >&2; exit 1; }

BENCH_DISPLAY=":$number" python3 scripts/bench_report.py build-bench "$work"
