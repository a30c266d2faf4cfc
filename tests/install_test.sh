#!/usr/bin/env bash
# What a player installs: the programs, the file type, the desktop entry,
# the icons and the Debian package, checked in a scratch prefix.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
share=$scratch/usr/share

# The desktop entry passes the validator without a word.
report=$(desktop-file-validate "$share/applications/vantorra-editor.desktop" 2>&1) || true
[ -z "$report" ] || fail "desktop-file-validate: $report"
for size in 16 22 24 32 48 64 128 256; do
    [ -s "$share/icons/hicolor/${size}x${size}/apps/vantorra-editor.png" ] || fail "no ${size}x${size} icon"
done

# Savestates by slot name or by content; shell files and Zstandard files keep their own types.
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/"
update-mime-database "$share/mime"
files=$scratch/files
mkdir "$files"
"$build/demo/make-demo-state" "$files/slot.zst"
cp "$files/slot.zst" "$files/slot.zs1"
cp "$files/slot.zst" "$files/slot.zs9"
printf '#!/bin/zsh\necho hello\n' >"$files/setup.zsh"
cp "$files/setup.zsh" "$files/.zshrc"
printf '\x28\xb5\x2f\xfd\x04\x58\x00\x00' >"$files/archive.zst"
type_of() { XDG_DATA_HOME=$share XDG_DATA_DIRS=$share gio info -a standard::content-type "$1" 2>/dev/null |
    sed -n 's/.*content-type: //p'; }
for expected in slot.zst:application/x-zsnes-savestate slot.zs1:application/x-zsnes-savestate \
    slot.zs9:application/x-zsnes-savestate setup.zsh:application/x-shellscript \
    .zshrc:application/x-shellscript archive.zst:application/zstd; do
    name=${expected%%:*} type=${expected#*:}
    [ "$(type_of "$files/$name")" = "$type" ] || fail "$name is typed $(type_of "$files/$name"), not $type"
done

# Without a display the editor answers --help and --version, and where no
# window system can be reached it says why in one line and ends with 1.
editor=$scratch/usr/bin/vantorra-editor
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
"${nodisplay[@]}" DISPLAY=:77 "$editor" --version | grep -q "^vantorra-editor 1" || fail "--version with a lost display"
help=$("${nodisplay[@]}" "$editor" --help) || fail "--help without a display"
[[ $help == *"Usage: vantorra-editor"*"Exit status"* ]] || fail "--help says: $help"
[[ $help != *"help-all"* && $help != *"-platformtheme"* ]] || fail "--help lists Qt's own options"
for setting in DISPLAY= DISPLAY=:77 WAYLAND_DISPLAY=wayland-77 QT_QPA_PLATFORM=wayland; do
    status=0
    message=$("${nodisplay[@]}" "$setting" "$editor" "$files/slot.zs1" 2>&1) || status=$?
    [ "$status" = 1 ] || fail "with $setting the editor exits $status: $message"
    [ "$(printf '%s\n' "$message" | wc -l)" = 1 ] && [[ $message == *"cannot open a window: "*"vantorra-cli"* ]] ||
        fail "with $setting it said: $message"
done
status=0
"${nodisplay[@]}" "$editor" --no-such-option 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "an unknown option exits $status"
# Qt's own options reach Qt: the window opens and stays until it is closed.
status=0
message=$("${nodisplay[@]}" XDG_RUNTIME_DIR="$scratch" timeout 5 "$editor" -platform offscreen -style fusion \
    "$files/slot.zs1" 2>&1) || status=$?
[ "$status" = 124 ] || fail "-platform offscreen exits $status: $message"

# The install for one user alone puts the menu entry to work at once and
# leaves nothing behind when removed.
home=$scratch/home
mkdir "$home"
HOME=$home VANTORRA_BUILD_DIR=$build bash "$(dirname "$0")/../scripts/install-local.sh" >/dev/null
grep -qx "Exec=$home/.local/bin/vantorra-editor %f" "$home/.local/share/applications/vantorra-editor.desktop" ||
    fail "the local menu entry does not name the program's full path"
[ "$(XDG_DATA_HOME=$home/.local/share gio info -a standard::content-type "$files/slot.zs1" |
    sed -n 's/.*content-type: //p')" = application/x-zsnes-savestate ] || fail "the local install does not type savestates"
HOME=$home bash "$(dirname "$0")/../scripts/install-local.sh" --uninstall >/dev/null
left=$(cd "$home" && find . -mindepth 1)
[ -z "$left" ] || fail "the local uninstall left: $left"

# The Debian package holds both programs and the desktop files, and its
# dependencies come from the libraries the programs link.
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/vantorra-editor_*.deb)
contents=$(dpkg-deb -c "$package")
for path in usr/bin/vantorra-editor usr/bin/vantorra-cli usr/share/applications/vantorra-editor.desktop \
    usr/share/mime/packages/vantorra-editor.xml usr/share/icons/hicolor/256x256/apps/vantorra-editor.png \
    usr/share/man/man1/vantorra-editor.1.gz usr/share/man/man1/vantorra-cli.1.gz \
    usr/share/doc/vantorra-editor/copyright usr/share/doc/vantorra-editor/changelog.gz \
    usr/share/doc/vantorra-editor/README; do
    grep -q " \./$path\$" <<<"$contents" || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$package" Depends)
for library in libqt6widgets6 libqt6core6 libc6; do
    [[ $depends == *"$library "* ]] || fail "the package does not depend on $library: $depends"
done

# The changelog's trailer names the maintainer that the control file names.
maintainer=$(dpkg-deb -f "$package" Maintainer)
trailer=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/vantorra-editor/changelog.gz | gzip -dc |
    sed -n 's/^ -- \(.*>\)  .*/\1/p')
[ "$trailer" = "$maintainer" ] || fail "the changelog is signed \"$trailer\", the package's maintainer is \"$maintainer\""
# The manual pages read without a complaint from man, and name every option
# and box that the programs' help names.
for page in vantorra-editor vantorra-cli; do
    command -v man >/dev/null || break
    complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$scratch/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) ||
        fail "man $page failed"
    [ -z "$complaints" ] || fail "man $page: $complaints"
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$scratch/usr/share/man/man1/$page.1.gz" 2>/dev/null)
    for word in $("$scratch/usr/bin/$page" --help | grep -oE -- '(--?[a-z][a-z-]*|txt[A-Za-z]+(\([01]\))?)' | sort -u); do
        grep -qF -- "$word" <<<"$text" || fail "man $page does not name $word"
    done
done

echo "install: every check held"
