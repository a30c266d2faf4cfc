"""Runs every comparison of the benchmarks interleaved and prints the table.

Usage: bench_report.py BUILD_DIR WORK_DIR

Each comparison runs its two sides in rounds, A then B, the next round B
then A, and reports the ratio of each round: median (min-max) of those.
WORK_DIR holds demo.zs1 and large.zs1 (a savestate-shaped 512 MiB file).
"""
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

build = Path(sys.argv[1]).resolve()
work = Path(sys.argv[2]).resolve()
demo = work / "demo.zs1"
large = work / "large.zs1"
rows = []


def spread(values, scale=1.0, digits=3):
    values = [v * scale for v in values]
    return f"{statistics.median(values):.{digits}g} ({min(values):.{digits}g}–{max(values):.{digits}g})"


def verdict(value, target, unit="×"):
    return f"≤ {target}{unit} " + ("meets" if value <= target else "MISSES")


def add_ratio_row(what, measured, floor, unit, scale, target):
    ratios = [m / f for m, f in zip(measured, floor)]
    rows.append((what, f"{spread(measured, scale)} {unit}", f"{spread(floor, scale)} {unit}",
                 f"{statistics.median(ratios):.2f}× ({min(ratios):.2f}–{max(ratios):.2f})",
                 verdict(statistics.median(ratios), target)))


def peak_rss_kib(command, env=None):
    child = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(map(str, command))} failed: {child.stderr.read().decode().strip()}")
    return usage.ru_maxrss


def interleaved(first, second, rounds, measure):
    """Measures two commands in alternating order; returns both lists."""
    a, b = [], []
    for turn in range(rounds):
        if turn % 2 == 0:
            a.append(measure(first))
            b.append(measure(second))
        else:
            b.append(measure(second))
            a.append(measure(first))
    return a, b


def seconds_of(env):
    def measure(command):
        start = time.perf_counter()
        subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.perf_counter() - start
    return measure


# Load and save: Google Benchmark, repetitions in random interleaving; the
# ratio of a round pairs the same repetition of both.
print("Timing load and save...", file=sys.stderr)
report = subprocess.run([build / "bench/bench_state", "--benchmark_repetitions=25",
                         "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"],
                        cwd=build, check=True, stdout=subprocess.PIPE).stdout
runs = json.loads(report)["benchmarks"]


def repetitions(name):
    found = sorted((r["repetition_index"], r["real_time"]) for r in runs
                   if r.get("run_type") == "iteration" and r["name"].startswith(name + "/"))
    return [time for _, time in found]


add_ratio_row("LoadState, demo savestate", repetitions("BM_LoadState"), repetitions("BM_LoadFloor"),
              "µs", 1e-3, 1.5)
add_ratio_row("SaveState: edits, first save with backup, fills, reload", repetitions("BM_SaveState"),
              repetitions("BM_SaveFloor"), "ms", 1e-6, 1.3)
add_ratio_row("SaveState against the earlier two-copy floor", repetitions("BM_SaveState"),
              repetitions("BM_SaveTwoCopies"), "ms", 1e-6, 0.7)

# Start to first paint, offscreen and under Xvfb.
editor = [build / "bench/editor_first_paint", demo]
minimal = [build / "bench/minimal_window"]
platforms = [("offscreen", dict(os.environ, QT_QPA_PLATFORM="offscreen"))]
if os.environ.get("BENCH_DISPLAY"):
    platforms.append(("Xvfb", dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=os.environ["BENCH_DISPLAY"])))
for label, env in platforms:
    print(f"Timing start-up, {label}...", file=sys.stderr)
    interleaved(editor, minimal, 5, seconds_of(env))  # warm-up
    ms, floor = interleaved(editor, minimal, 40, seconds_of(env))
    add_ratio_row(f"Start to first paint, {label}", ms, floor, "ms", 1e3, 1.15)

# Memory.
print("Measuring memory...", file=sys.stderr)
offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
cli = build / "cli/vantorra-cli"
gold = iter(range(1, 10**6))
def cli_set(state):
    return peak_rss_kib([cli, "set", state, f"txtGold={next(gold)}"])
on_large, on_demo = interleaved(large, demo, 5, cli_set)
growth = [(l - d) / 1024 for l, d in zip(on_large, on_demo)]
rows.append(("Peak RSS of vantorra-cli set, 512 MiB file against the demo",
             f"{spread(on_large, 1 / 1024)} MiB", f"{spread(on_demo, 1 / 1024)} MiB",
             f"+{spread(growth, 1, 2)} MiB", verdict(statistics.median(growth), 16, " MiB")))

kept = []
for _ in range(5):
    out = subprocess.run([build / "bench/editor_save_memory", large], env=offscreen, check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    before, after = (int(x) for x in out.split())
    kept.append((after - before) / 1024)
rows.append(("The window's RSS after saving the 512 MiB file, over before it", f"{spread(kept, 1, 2)} MiB", "",
             "", verdict(statistics.median(kept), 5, " MiB")))

on_editor, on_minimal = interleaved(editor, minimal, 15, lambda c: peak_rss_kib(c, offscreen))
add_ratio_row("Peak RSS at first paint, offscreen", on_editor, on_minimal, "MiB", 1 / 1024, 1.2)

print()
print("| What | Measured, median (min–max) | Floor, median (min–max) | Ratio per round | Target |")
print("|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
