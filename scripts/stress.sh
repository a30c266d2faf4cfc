#!/usr/bin/env bash
# Races an emulator-like writer against repeated "vantorra-cli set" on the
# file systems at hand: the checkout's own (in build-stress/) and tmpfs
# (/dev/shm), and prints rounds, lost versions and torn files for each.
# What "lost" and "torn" mean exactly: scripts/stress.py. Not part of the
# test command; it stops by itself after ROUNDS rounds (default 2000) or
# STRESS_SECONDS seconds per file system (default 600), and removes the
# folders it made. STRESS_SEED makes a run repeatable.
#
#   bash scripts/stress.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

rounds=${1:-2000}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: stress.sh [ROUNDS]" >&2; exit 2; }

bash scripts/install-deps.sh run
configure_once build -DCMAKE_BUILD_TYPE=Release -DVANTORRA_TESTS=OFF
keep_saying "building vantorra-cli" --log build/stress-build.log cmake --build build --target vantorra-cli make-demo-state ||
    { cat build/stress-build.log; exit 1; }

mkdir -p build-stress
folders=("$(mktemp -d "$PWD/build-stress/run-XXXXXX")")
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
    folders+=("$(mktemp -d /dev/shm/vantorra-stress-XXXXXX)")
fi
trap 'rm -rf "${folders[@]}"' EXIT

python3 scripts/stress.py build/cli/vantorra-cli build/demo/make-demo-state "$rounds" \
    "${STRESS_SECONDS:-600}" "${folders[@]}"
