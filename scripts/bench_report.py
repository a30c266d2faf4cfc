"""Prints the benchmark table: each figure as a ratio to its floor."""
import json
import statistics
import sys
from pathlib import Path

out = Path(sys.argv[1])


def benchmark_runs(name):
    runs = json.loads((out / "state.json").read_text())["benchmarks"]
    return [r["real_time"] for r in runs if r.get("run_type") == "iteration" and r["name"].startswith(name + "/")]


def hyperfine_runs(label, index):
    return json.loads((out / f"startup-{label}.json").read_text())["results"][index]["times"]


def rss_runs(name):
    return [float(line) for line in (out / f"rss-{name}.txt").read_text().split() if line.strip()]


def row(what, measured, floor, unit, scale, target):
    ratio = statistics.median(measured) / statistics.median(floor)
    verdict = "meets" if ratio <= target else "MISSES"
    print(f"| {what} | {statistics.median(measured) * scale:.3g} {unit} "
          f"({min(measured) * scale:.3g}–{max(measured) * scale:.3g}) "
          f"| {statistics.median(floor) * scale:.3g} {unit} "
          f"({min(floor) * scale:.3g}–{max(floor) * scale:.3g}) "
          f"| {ratio:.2f}× | ≤ {target}× {verdict} |")


print()
print("| What | Measured, median (min–max) | Floor, median (min–max) | Ratio | Target |")
print("|---|---|---|---|---|")
row("LoadState, demo savestate", benchmark_runs("BM_LoadState"), benchmark_runs("BM_LoadFloor"), "µs", 1e-3, 1.0)
row("SaveState with edits, backup, fills, reload", benchmark_runs("BM_SaveState"), benchmark_runs("BM_SaveFloor"),
    "ms", 1e-6, 1.3)
row("Start to first paint, offscreen", hyperfine_runs("offscreen", 0), hyperfine_runs("offscreen", 1), "ms", 1e3, 1.15)
row("Start to first paint, Xvfb", hyperfine_runs("xvfb", 0), hyperfine_runs("xvfb", 1), "ms", 1e3, 1.15)
row("Peak RSS, offscreen", rss_runs("editor"), rss_runs("minimal"), "MiB", 1 / 1024, 1.2)
