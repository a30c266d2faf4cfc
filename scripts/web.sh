#!/usr/bin/env bash
# The editor as a web page: builds it into build-web/dist/ and serves that
# folder on 127.0.0.1.
#   bash scripts/web.sh              build, then serve (PORT, 8414 by default)
#   bash scripts/web.sh --build      build only
#   bash scripts/web.sh --test DIR [TEST_FILE ...]   build, then test the page against DIR's vantorra-cli
#                                    (every file in web/tests/, or those named)
#   bash scripts/web.sh --screenshots DIR   pictures of each page in docs/, with DIR's demo savestate
#   bash scripts/web.sh --bench DIR  the page's benchmarks, with DIR's demo savestate
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

mode=${1:-serve}
case "$mode" in
serve | --build) ;;
--test | --screenshots | --bench)
    [ -n "${2:-}" ] || { echo "usage: bash scripts/web.sh $mode BUILD_FOLDER" >&2; exit 2; } ;;
*) echo "usage: bash scripts/web.sh [--build | --test BUILD_FOLDER | --screenshots BUILD_FOLDER | --bench BUILD_FOLDER]" >&2; exit 2 ;;
esac

# Building and serving need the page's compiler only; the rest, the test set.
if [ "$mode" = --build ] || [ "$mode" = serve ]; then bash scripts/install-deps.sh web; else bash scripts/install-deps.sh test; fi
# Debian's em++ finds its optimiser's modules there; another node would not.
export NODE_PATH=/usr/share/nodejs
# The project's address for the About box (VANTORRA_HOMEPAGE), as the build of the programs takes it.
homepage=${VANTORRA_HOMEPAGE:-}
if [ ! -f build-web/build.ninja ] || ! grep -qxF "VANTORRA_HOMEPAGE:STRING=$homepage" build-web/CMakeCache.txt; then
    mkdir -p build-web
    emcmake cmake -S web -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release "-DVANTORRA_HOMEPAGE=$homepage" \
        >build-web/configure.log 2>&1 || { cat build-web/configure.log; exit 1; }
fi
# A line for each step of the build (the whole output stays in build-web/build.log).
echo "Building the page into build-web/"
keep_saying "building the page" bash -c 'set -o pipefail; cmake --build build-web -j2 2>&1 |
    tee build-web/build.log | sed -un "s/^\[\([0-9]*\/[0-9]*\)\] /  [\1] /p"' ||
    { cat build-web/build.log; exit 1; }

case "$mode" in
--build)
    echo "Built the page: build-web/dist/index.html (open it from the folder, or serve it with bash scripts/web.sh)," \
        "build-web/vantorra-editor.html (the page as one file) and build-web/site/ (the published page)"
    ;;
--test | --screenshots | --bench)
    # playwright-core as the lockfile pins it, installed again only when the lockfile changed.
    if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
        (cd web && npm ci --no-audit --no-fund --loglevel=error)
    fi
    ;;&
--screenshots | --bench)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    "$2/demo/make-demo-state" "$work/vantorra-demo.zs1"
    if [ "$mode" = --screenshots ]; then
        node web/tools/screenshots.js "$work/vantorra-demo.zs1"
    else
        node web/bench/bench.js "$work/vantorra-demo.zs1"
        node web/bench/forms.js
    fi
    ;;
--test)
    folder=$2
    shift 2
    # A line for each test as it ends.
    VANTORRA_CLI="$PWD/$folder/cli/vantorra-cli" VANTORRA_DEMO_MAKER="$PWD/$folder/demo/make-demo-state" \
        keep_saying "testing the page" node --test --test-reporter=tap "${@:-web/tests/}"
    ;;
serve)
    exec node web/tools/serve.js build-web/dist "${PORT:-8414}"
    ;;
esac
