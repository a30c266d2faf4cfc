"""Runs every comparison of the benchmarks interleaved and prints the table.

Usage: bench_report.py BUILD_DIR WORK_DIR

Each comparison runs its two sides in rounds, A then B, the next round B
then A (in process for load and save, as whole processes for the command
line and start-up), and reports the ratio of each round: median (min-max).
Peak memory is read by bench/peak_rss, a small static launcher.
WORK_DIR holds demo.zs1 and large.zs1 (a savestate-shaped 512 MiB file).
"""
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
    """The command's own peak, through a small static launcher: a child of
    this Python process would count Python's 14 MiB as its own."""
    run = subprocess.run([build / "bench/peak_rss", *command], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    if run.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed: {run.stderr.decode().strip()}")
    return int(run.stdout)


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


def rounds_of(first, second, rounds, warmup, env=None):
    """Whole processes, A then B, the next round B then A (bench/run_rounds):
    A's and B's elapsed times, then their processor times."""
    out = subprocess.run([build / "bench/run_rounds", str(rounds), str(warmup), *first, "--", *second],
                         env=env, check=True, stdout=subprocess.PIPE).stdout.decode().splitlines()
    return [[float(x) for x in line.split()] for line in out]


def display_alive(env):
    return subprocess.run(["xdotool", "getdisplaygeometry"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


# Load and save in process: each round times both sides, in turn first.
print("Timing load and save...", file=sys.stderr)
lines = subprocess.run([build / "bench/state_rounds", "1000", work], check=True,
                       stdout=subprocess.PIPE).stdout.decode().splitlines()
load, load_floor, save, save_floor = ([float(x) for x in line.split()] for line in lines)
add_ratio_row("LoadState, demo savestate", load, load_floor, "µs", 1e6, 1.3)
add_ratio_row("SaveState: two edits and two fills, every save changing a byte", save, save_floor, "ms", 1e3, 1.15)

# The command line as a whole process against C programs doing the least.
print("Timing vantorra-cli...", file=sys.stderr)
cli = build / "cli/vantorra-cli"
for name in ("cli.zs1", "floor.zs1"):
    subprocess.run(["cp", demo, work / name], check=True)
shown, floor, shown_cpu, floor_cpu = rounds_of([cli, "show", work / "cli.zs1"],
                                                [build / "bench/floor_show", work / "floor.zs1"], 1500, 20)
add_ratio_row("vantorra-cli show, whole process", shown, floor, "ms", 1e3, 1.2)
add_ratio_row("vantorra-cli show, its processor time", shown_cpu, floor_cpu, "ms", 1e3, 1.2)
set_times, floor, set_cpu, floor_cpu = rounds_of([cli, "set", work / "cli.zs1", "txtLevel(1)={n}"],
                                                 [build / "bench/floor_set", work / "floor.zs1", "{n}"], 400, 10)
add_ratio_row("vantorra-cli set, one box, whole process", set_times, floor, "ms", 1e3, 1.3)
add_ratio_row("vantorra-cli set, one box, its processor time", set_cpu, floor_cpu, "ms", 1e3, 1.3)
dynamic = subprocess.run(["readelf", "-d", cli], check=True, stdout=subprocess.PIPE).stdout.decode()
needed = [line.split("[")[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
qt = [name for name in needed if "Qt" in name]
rows.append(("Shared libraries vantorra-cli loads (readelf -d)", ", ".join(needed) or "none (static)", "", "",
             "no Qt " + ("meets" if not qt else "MISSES")))

# Start to first paint, offscreen and under Xvfb.
editor = [build / "bench/editor_first_paint", demo]
minimal = [build / "bench/minimal_window"]
platforms = [("offscreen", dict(os.environ, QT_QPA_PLATFORM="offscreen"))]
if os.environ.get("BENCH_DISPLAY"):
    platforms.append(("Xvfb", dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=os.environ["BENCH_DISPLAY"])))
for label, env in platforms:
    print(f"Timing start-up, {label}...", file=sys.stderr)
    if label == "Xvfb" and not display_alive(env):
        sys.exit(f"the X server {env['DISPLAY']} does not answer; nothing was timed")
    ms, floor, _, _ = rounds_of(editor, minimal, 60, 5, env)
    if label == "Xvfb" and not display_alive(env):
        sys.exit(f"the X server {env['DISPLAY']} stopped answering during the timing")
    add_ratio_row(f"Start to first paint, {label}", ms, floor, "ms", 1e3, 1.05)

# Memory.
print("Measuring memory...", file=sys.stderr)
offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
gold = iter(range(1, 10**6))
def cli_set(state):
    return peak_rss_kib([cli, "set", state, f"txtGold={next(gold)}"])
on_large, on_demo = interleaved(large, demo, 10, cli_set)
growth = [(l - d) / 1024 for l, d in zip(on_large, on_demo)]
rows.append(("Peak RSS of vantorra-cli set, 512 MiB file against the demo",
             f"{spread(on_large, 1 / 1024)} MiB", f"{spread(on_demo, 1 / 1024)} MiB",
             f"{spread(growth, 1, 2)} MiB more", verdict(statistics.median(growth), 16, " MiB")))
floor_level = iter(range(1, 10**6))
on_floor = [peak_rss_kib([build / "bench/floor_set", large, str(next(floor_level) % 200 + 1)]) for _ in range(10)]
rows.append(("Peak RSS of vantorra-cli set on the 512 MiB file, against floor_set on it",
             f"{spread(on_large, 1 / 1024)} MiB", f"{spread(on_floor, 1 / 1024)} MiB",
             f"{spread([(c - f) / 1024 for c, f in zip(on_large, on_floor)], 1, 2)} MiB more", "none"))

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
