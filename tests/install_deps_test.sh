#!/usr/bin/env bash
# scripts/install-deps.sh: the run set holds no browser, no compiler for the
# page and no test tool; without root and without sudo it names what is
# missing and the command to run as root, installs nothing and ends with 1.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/scripts/install-deps.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

run=$(bash "$script" --list run)
for tool in chromium emscripten nodejs npm clang libclang-rt-dev lintian xvfb xdotool hyperfine imagemagick time; do
    grep -qx "$tool" <<<"$run" && fail "the run set holds $tool"
done
for needed in cmake g++ qt6-base-dev; do
    grep -qx "$needed" <<<"$run" || fail "the run set lacks $needed"
done
test=$(bash "$script" --list test)
for needed in chromium emscripten lintian $run; do
    grep -qx "$needed" <<<"$test" || fail "the test set lacks $needed"
done

# A child as a user without sudo, on a system where every package is
# missing: a PATH that holds only what the script needs, no sudo, a
# dpkg-query that knows no package, and an apt-get that must not run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
for command in bash grep sort id; do
    ln -s "$(command -v "$command")" "$scratch/bin/$command"
done
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/dpkg-query"
printf '#!/bin/sh\ntouch %s/apt-get-ran\nexit 1\n' "$scratch" >"$scratch/bin/apt-get"
chmod 755 "$scratch" "$scratch/bin" "$scratch/bin/dpkg-query" "$scratch/bin/apt-get"
cp "$script" "$scratch/install-deps.sh"
chmod 644 "$scratch/install-deps.sh"
child=(env -i "PATH=$scratch/bin" HOME=/nonexistent bash "$scratch/install-deps.sh" run)
if [ "$(id -u)" -eq 0 ]; then
    child=(setpriv --reuid=65534 --regid=65534 --clear-groups "${child[@]}")
elif command -v sudo >/dev/null; then
    echo "SKIP: the no-sudo path needs root (to start a child as another user) or a user without sudo"
    exit 0
fi
status=0
message=$("${child[@]}" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "without sudo the script ended with $status, not 1: $message"
[ "$(wc -l <<<"$message")" -eq 1 ] || fail "without sudo the script said more than one line: $message"
[[ $message == *"apt-get install cmake "* ]] || fail "the message names no command to run as root: $message"
for package in $run; do
    [[ $message == *" $package"* ]] || fail "the message does not name $package: $message"
done
[ ! -e "$scratch/apt-get-ran" ] || fail "apt-get ran without root"
echo "install-deps: the run set is lean; without sudo: $message"
