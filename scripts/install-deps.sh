#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already
# installed. Uses sudo when not run as root.
#   install-deps.sh           everything: build, run, test, fuzz, benchmark
#   install-deps.sh --build   only what building the programs and the package needs
set -euo pipefail

build=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    dpkg-dev file gzip
)
develop=(
    fonts-liberation fontconfig
    xvfb xauth imagemagick xdotool
    clang libclang-rt-dev
    desktop-file-utils shared-mime-info libglib2.0-bin lintian
    libbenchmark-dev hyperfine time python3
    emscripten chromium
)
# The page's tests run node and npm; a machine may bring its own.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

case "${1:-}" in
--build) packages=("${build[@]}") ;;
"") packages=("${build[@]}" "${develop[@]}") ;;
*) echo "usage: install-deps.sh [--build]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
