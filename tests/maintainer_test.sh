#!/usr/bin/env bash
# cmake/maintainer.cmake names the package's maintainer as Debian's tools
# do: VANTORRA_MAINTAINER first, then DEBFULLNAME and DEBEMAIL, then the
# builder's account; anything not of the form "Name <address>" stops it.
set -euo pipefail
module=$(cd "$(dirname "$0")/.." && pwd)/cmake/maintainer.cmake
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'cmake_minimum_required(VERSION 3.25)\ninclude(%s)\nfind_maintainer()\nmessage(NOTICE "${VANTORRA_MAINTAINER}")\n' \
    "$module" >"$scratch/find.cmake"
# The maintainer found with only the given settings in the environment.
found() { env -u VANTORRA_MAINTAINER -u DEBFULLNAME -u DEBEMAIL "$@" cmake -P "$scratch/find.cmake" 2>&1; }
expect() {  # $1: the maintainer expected; the rest: the settings
    local expected=$1 got
    shift
    got=$(found "$@") || fail "with $*: $got"
    [ "$got" = "$expected" ] || fail "with $*: \"$got\", not \"$expected\""
}

expect "Ann Example <ann@example.org>" "VANTORRA_MAINTAINER=Ann Example <ann@example.org>" DEBFULLNAME=Bo DEBEMAIL=bo@example.org
expect "Bo Example <bo@example.org>" "DEBFULLNAME=Bo Example" DEBEMAIL=bo@example.org
expect "Cy Example <cy@example.org>" "DEBEMAIL=Cy Example <cy@example.org>"
expect "Di <cy@example.org>" DEBFULLNAME=Di "DEBEMAIL=Cy Example <cy@example.org>"
# Without any, the account that builds, at this machine.
[[ $(found) =~ ^[^\<\>]+\ \<$(id -un)@[^\<\>@\ ]+\>$ ]] || fail "with nothing set: $(found)"
for setting in "VANTORRA_MAINTAINER=Vantorra Editor developers" "VANTORRA_MAINTAINER=<a@example.org>" \
    "DEBEMAIL=not an address"; do
    if message=$(found "$setting"); then
        fail "with $setting it named \"$message\""
    fi
    message=$(tr -s ' \n' '  ' <<<"$message")  # as one line, however CMake wraps it
    [[ $message == *"is not of the form \"Name <address>\""* ]] || fail "with $setting it said: $message"
done
echo "maintainer: every check held"
