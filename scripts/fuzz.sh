#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan, and runs each for
# a bounded time (FUZZ_SECONDS, 30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
seconds=${FUZZ_SECONDS:-30}

bash scripts/install-deps.sh test
CC=clang CXX=clang++ configure_once build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTORRA_FUZZ=ON -DVANTORRA_TESTS=OFF
echo "Building the fuzz targets into build-fuzz/"
keep_saying "building the fuzz targets" --log build-fuzz/build.log \
    cmake --build build-fuzz --target fuzz_box_number fuzz_load make-demo-state ||
    { cat build-fuzz/build.log; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/numbers" "$work/states"
for seed in 12 -5 2.5 1E3 '&HFF' ' 1 2abc' 255.5 1D-2 16777215; do
    printf '%s' "$seed" > "$work/numbers/$(printf '%s' "$seed" | md5sum | cut -c1-8)"
done
build-fuzz/demo/make-demo-state "$work/demo.zs1"
head -c 23500 "$work/demo.zs1" > "$work/states/demo-prefix"
head -c 23000 "$work/demo.zs1" > "$work/states/short"

# One line per target; the whole log stays in build-fuzz/.
fuzz() {  # $1: target; the rest: its options and corpus
    local target=$1 log=build-fuzz/$1.log
    shift
    echo "Fuzzing $target for ${seconds}s"
    if ! keep_saying "fuzzing $target" --log "$log" \
        "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build-fuzz/ "$@"; then
        tail -n 40 "$log"
        echo "$target: FOUND A FAULT (full log: $log)"
        return 1
    fi
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs runs in ${seconds}s, no faults (full log: $log)"
}
fuzz fuzz_box_number "$work/numbers"
fuzz fuzz_load -max_len=24000 "$work/states"
