#!/usr/bin/env bash
# Installs the Debian packages the project needs, skipping those already
# installed. Uses sudo when not run as root.
#   install-deps.sh           everything: build, run, test, fuzz, benchmark, the page
#   install-deps.sh --build   only what building the programs and the Debian package needs
#   install-deps.sh --web     only what building the page needs
#   install-deps.sh --windows only what building and testing the Windows programs needs
set -euo pipefail

build=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    dpkg-dev file gzip
)
web=(cmake ninja-build emscripten python3 imagemagick)  # imagemagick: the pictures, from XPM
# imagemagick: the window's icons, from XPM; fonts-liberation: the window's
# stand-in faces under Wine; python3: the players' zip.
windows=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb imagemagick fonts-liberation python3)
# Debian's em++ runs its optimiser on node; a machine may bring its own node and npm.
command -v node >/dev/null || web+=(nodejs)
develop=(
    fonts-liberation fontconfig
    xvfb xauth imagemagick xdotool
    clang libclang-rt-dev
    desktop-file-utils shared-mime-info libglib2.0-bin lintian
    hyperfine time
    locales  # the conversions' tests make a locale with a decimal comma
    chromium
)
# The page's tests run npm.
command -v npm >/dev/null || develop+=(npm)

case "${1:-}" in
--build) packages=("${build[@]}") ;;
--web) packages=("${web[@]}") ;;
--windows) packages=("${windows[@]}") ;;
"") packages=("${build[@]}" "${web[@]}" "${windows[@]}" "${develop[@]}") ;;
*) echo "usage: install-deps.sh [--build | --web | --windows]" >&2; exit 2 ;;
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
