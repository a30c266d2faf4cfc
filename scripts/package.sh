#!/usr/bin/env bash
# Builds the Debian package build/vantorra-editor_VERSION_ARCH.deb.
# Install it with: sudo apt install ./build/vantorra-editor_*.deb
# (bash scripts/release.sh builds it along with every other release file.)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build_programs run
echo "Packing the Debian package (cpack)"
(cd build && keep_saying "packing" --log cpack.log cpack -G DEB) || { cat build/cpack.log; exit 1; }
ls build/*.deb
