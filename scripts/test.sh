#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs a short bounded run of each fuzz target, then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

bash scripts/install-deps.sh
FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh
configure_once build-tests -DCMAKE_BUILD_TYPE=Debug -DVANTORRA_SANITIZE=ON
cmake --build build-tests
QT_QPA_PLATFORM=offscreen ctest --test-dir build-tests --output-on-failure
