#!/usr/bin/env bash
# Builds the programs and opens a fresh copy of the demo savestate.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTORRA_TESTS=OFF
cmake --build build

demo=build/demo/vantorra-demo.zs1
build/demo/make-demo-state "$demo"
echo "Demo savestate: $demo"
build/cli/vantorra-cli show "$demo"
