#!/usr/bin/env bash
# Publishes build/release/ (made by scripts/release.sh) as the release of a
# version tag on the project's GitHub home, with GitHub's command-line client.
# Needs GH_TOKEN and GH_REPO (OWNER/REPO), as release.yml gives them.
#   bash scripts/publish-release.sh TAG
set -euo pipefail
cd "$(dirname "$0")/.."
tag=${1:-}
[ -n "$tag" ] || { echo "usage: bash scripts/publish-release.sh TAG" >&2; exit 2; }
[ -f build/release/SHA256SUMS ] || { echo "build/release/SHA256SUMS is missing: run bash scripts/release.sh first" >&2; exit 1; }
[ -n "${GH_TOKEN:-}" ] && [ -n "${GH_REPO:-}" ] || { echo "GH_TOKEN and GH_REPO must name the token and OWNER/REPO" >&2; exit 1; }

bash scripts/install-deps.sh publish
mapfile -t files < <(sed 's/^[0-9a-f]*  /build\/release\//' build/release/SHA256SUMS)
gh release create "$tag" --title "Vantorra Editor ${tag#v}" --notes "\
Which file to get:
- Windows: vantorra-editor-windows-x64.zip (when this release has it), or vantorra-editor.html
- Linux (Debian, Ubuntu): the .deb (sudo apt install ./vantorra-editor_*.deb)
- Any system with a browser: vantorra-editor.html, one file that opens from the disk
- vantorra-editor-web.zip: the page as a folder, to open or put on a web server
SHA256SUMS holds every file's checksum." \
    build/release/SHA256SUMS "${files[@]}"
