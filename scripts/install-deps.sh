#!/usr/bin/env bash
# Installs the Debian packages one kind of use needs, skipping those already
# installed. Uses sudo when not run as root; with neither, names what is
# missing and the command to run as root, and ends with status 1.
#   install-deps.sh [SET]          SET: run (the default), web, windows, test, bench, release or publish
#   install-deps.sh --list [SET]   print the set's packages, one a line
set -euo pipefail

# Building and running the editor, installing it for the user
# (install-local.sh's caches) and packing the Debian package.
run=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    dpkg-dev file gzip
    fonts-liberation desktop-file-utils shared-mime-info
)
# The page's compiler and its pictures. Debian's em++ runs its optimiser on
# node; a machine may bring its own node.
web=(cmake ninja-build emscripten python3 imagemagick)
command -v node >/dev/null || web+=(nodejs)
# The Windows programs: their compiler, and Wine with its fonts and a
# virtual display to run and test them; imagemagick makes the window's
# icons, Liberation is the window's stand-in face under Wine, python3 packs
# the players' zip.
windows=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 fonts-wine xvfb imagemagick fonts-liberation python3)
# The tests: the page's browser, the fuzzer's compiler, the virtual display
# for pictures, the package's checks. npm installs playwright-core and the
# workflow checker.
test=(
    "${run[@]}" "${web[@]}" "${windows[@]}"
    fontconfig xvfb xauth xdotool
    clang libclang-rt-dev
    libglib2.0-bin lintian time
    locales  # the conversions' tests make a locale with a decimal comma
    strace   # the command-line tests fail a system call of a save
    # the save's tests on each file system this machine can mount
    xfsprogs btrfs-progs exfatprogs exfat-fuse ntfs-3g e2fsprogs
    chromium
)
command -v npm >/dev/null || test+=(npm)
bench=("${test[@]}" hyperfine)
# release.sh's check of the package it ships.
release=(lintian)
# Publishing a release (release.yml): GitHub's command-line client.
publish=(gh ca-certificates)

list=false
if [ "${1:-}" = --list ]; then
    list=true
    shift
fi
case "${1:-run}" in
run) packages=("${run[@]}") ;;
web) packages=("${web[@]}") ;;
windows) packages=("${windows[@]}") ;;
test) packages=("${test[@]}") ;;
bench) packages=("${bench[@]}") ;;
release) packages=("${release[@]}") ;;
publish) packages=("${publish[@]}") ;;
*) echo "usage: install-deps.sh [--list] [run | web | windows | test | bench | release | publish]" >&2; exit 2 ;;
esac
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | sort -u)
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "Missing Debian packages: ${missing[*]}. Without root or sudo they cannot be installed from here:" \
            "install them as root with su -c 'apt-get install ${missing[*]}', then run this again." >&2
        exit 1
    fi
    sudo=(sudo)
fi
echo "Installing ${#missing[@]} Debian packages: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
# A line for each package as it is unpacked and set up, so that a long install is not silent.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
