#!/usr/bin/env bash
# Builds the Debian package build/vantorra-editor_VERSION_ARCH.deb.
# Install it with: sudo apt install ./build/vantorra-editor_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

build_programs --build
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log; exit 1; }
ls build/*.deb

# The page as a folder to unpack anywhere and open: build/vantorra-editor-web.zip.
bash scripts/web.sh --build >/dev/null
rm -rf build/vantorra-editor-web build/vantorra-editor-web.zip
cp -r build-web/dist build/vantorra-editor-web
(cd build && python3 -m zipfile -c vantorra-editor-web.zip vantorra-editor-web/ && rm -rf vantorra-editor-web)
ls build/vantorra-editor-web.zip
