#!/usr/bin/env bash
# Measures load, save and start-up against floors measured in the same run
# and prints a table of ratios. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORRA_BENCH=ON -DVANTORRA_TESTS=OFF >/dev/null
cmake --build build-bench >/dev/null

out=$(mktemp -d)
trap 'kill "${xvfb:-}" 2>/dev/null || true; rm -rf "$out"' EXIT
build-bench/demo/make-demo-state "$out/demo.zs1"

echo "Timing load and save..."
(cd build-bench && ./bench/bench_state --benchmark_repetitions=15 --benchmark_format=json >"$out/state.json")

editor=(build-bench/bench/editor_first_paint "$out/demo.zs1")
minimal=(build-bench/bench/minimal_window)
startup() {  # $1: label; the environment selects the platform
    hyperfine -N --warmup 5 --runs 40 --export-json "$out/startup-$1.json" \
        "${editor[*]}" "${minimal[*]}" >/dev/null 2>&1
}
echo "Timing start-up offscreen..."
QT_QPA_PLATFORM=offscreen startup offscreen

echo "Timing start-up under Xvfb..."
display=:$((200 + RANDOM % 100))
Xvfb "$display" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb startup xvfb

echo "Measuring peak memory..."
for run in $(seq 15); do
    QT_QPA_PLATFORM=offscreen /usr/bin/time -f %M -a -o "$out/rss-editor.txt" "${editor[@]}" >/dev/null 2>&1
    QT_QPA_PLATFORM=offscreen /usr/bin/time -f %M -a -o "$out/rss-minimal.txt" "${minimal[@]}" >/dev/null 2>&1
done

python3 scripts/bench_report.py "$out"
