#!/usr/bin/env bash
# Builds every file a release offers into build/release/, with SHA256SUMS,
# and lists them with their sizes:
#   vantorra-editor_VERSION_ARCH.deb    the Debian package
#   vantorra-editor-web.zip             the page as a folder to open from the disk, with its how-to
#   vantorra-editor.html                the page as one file
#   vantorra-editor-windows-x64.zip     the Windows edition: both programs, the players' how-to and the licence
# VANTORRA_HOMEPAGE, when set, is the project's address that the About boxes
# and the package show; without it they show none. VANTORRA_MAINTAINER
# ("Name <address>") names the package's maintainer; without it, DEBFULLNAME
# and DEBEMAIL do, else the account that builds it (user@host).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
release=build/release

echo "== The Debian package"
bash scripts/package.sh
# Lintian, pedantic, has nothing to say about the package a release ships
# (--allow-root: the CI builds it as root, in a container).
bash scripts/install-deps.sh release
deb=$(ls build/vantorra-editor_*.deb)
echo "Checking $deb with lintian --pedantic"
keep_saying "checking the package" --log build/lintian.log lintian --pedantic --allow-root "$deb" || true
if [ -s build/lintian.log ]; then
    echo "lintian --pedantic on $deb:" >&2
    cat build/lintian.log >&2
    echo "(Where it names the maintainer, $(dpkg-deb -f "$deb" Maintainer): a release needs one that mail" \
        "reaches, set as VANTORRA_MAINTAINER=\"Name <address>\" or DEBFULLNAME and DEBEMAIL.)" >&2
    exit 1
fi
echo "== The page"
bash scripts/web.sh --build
bash scripts/install-deps.sh web
echo "== The Windows edition"
bash scripts/windows.sh --zip

# Files of an earlier release build are replaced only when they are still
# what that build wrote.
if [ -f "$release/SHA256SUMS" ]; then
    (cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) ||
        { echo "$release holds files changed since the last release build; move them away, then run this again" >&2; exit 1; }
    (cd "$release" && sed 's/^[0-9a-f]*  //' SHA256SUMS | xargs -d '\n' rm -f -- && rm -f SHA256SUMS)
fi
mkdir -p "$release"

echo "== The release files"
files=()
cp "$deb" "$release/"
files+=("$(basename "$deb")")

cp build-web/vantorra-editor.html "$release/"
files+=(vantorra-editor.html)

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp -r build-web/dist "$staging/vantorra-editor-web"
cp web/page/how-to.txt "$staging/vantorra-editor-web/How to use.txt"
(cd "$staging" && python3 -m zipfile -c vantorra-editor-web.zip vantorra-editor-web/)
cp "$staging/vantorra-editor-web.zip" "$release/"
files+=(vantorra-editor-web.zip)

cp build/vantorra-editor-windows-x64.zip "$release/"
files+=(vantorra-editor-windows-x64.zip)

(cd "$release" && sha256sum -- "${files[@]}" >SHA256SUMS && sha256sum --quiet --strict -c SHA256SUMS)
echo "Made in $release/ in $SECONDS s:"
(cd "$release" && for file in "${files[@]}" SHA256SUMS; do printf '  %9s bytes  %s\n' "$(stat -c %s "$file")" "$file"; done)
