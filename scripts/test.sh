#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs a short bounded run of each fuzz target, then the page's tests, then
# every other test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

bash scripts/install-deps.sh
FUZZ_SECONDS=${FUZZ_SECONDS:-30} bash scripts/fuzz.sh
configure_once build-tests -DCMAKE_BUILD_TYPE=Debug -DVANTORRA_SANITIZE=ON
cmake --build build-tests
# The page: its core against build-tests' vantorra-cli, then the page itself in Chromium.
bash scripts/web.sh --test build-tests
QT_QPA_PLATFORM=offscreen ctest --test-dir build-tests --output-on-failure
bash scripts/windows.sh --test
