#!/usr/bin/env bash
# Builds the Debian package build/vantorra-editor_VERSION_ARCH.deb.
# Install it with: sudo apt install ./build/vantorra-editor_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build_programs --build
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log; exit 1; }
ls build/*.deb
