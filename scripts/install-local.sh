#!/usr/bin/env bash
# Installs the editor for your user alone, without root, into ~/.local, or
# takes it away again without leaving a file or an empty folder behind.
#   install-local.sh              build, install, update the file type and menu caches
#   install-local.sh --uninstall  remove every installed file, update the caches again
# VANTORRA_BUILD_DIR names a folder already built, to install from without building.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$HOME/.local
manifest=$prefix/share/vantorra-editor/install_manifest.txt

update_caches() {
    local mime=$prefix/share/mime applications=$prefix/share/applications
    # Everything in mime/ but packages/ is made from packages/.
    if [ -n "$(ls -A "$mime/packages" 2>/dev/null)" ]; then
        update-mime-database "$mime"
    else
        rm -rf "$mime"
    fi
    if compgen -G "$applications/*.desktop" >/dev/null; then
        update-desktop-database "$applications"
    else
        rm -f "$applications/mimeinfo.cache"
    fi
    if [ -f "$prefix/share/icons/hicolor/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
        gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor"
    fi
}

case "${1:-}" in
--uninstall)
    [ -f "$manifest" ] || { echo "Nothing to remove: $manifest is missing" >&2; exit 1; }
    mapfile -t files <"$manifest"
    files+=("$manifest")
    rm -f "${files[@]}"
    update_caches
    # The folders the files lay in, deepest first, when nothing else is in them.
    for file in "${files[@]}"; do
        folder=$(dirname "$file")
        while [ "$folder" != "$prefix" ] && [[ $folder == "$prefix"/* ]] && rmdir "$folder" 2>/dev/null; do
            folder=$(dirname "$folder")
        done
    done
    # Caches just removed may have been the last things in their folders.
    rmdir "$prefix/share/applications" "$prefix/share" "$prefix" 2>/dev/null || true
    echo "Removed the editor from $prefix"
    ;;
"")
    build=${VANTORRA_BUILD_DIR:-}
    if [ -z "$build" ]; then
        source scripts/lib.sh
        build_programs
        build=build
    fi
    cmake --install "$build" --prefix "$prefix" >/dev/null
    mkdir -p "$(dirname "$manifest")"
    cp "$build/install_manifest.txt" "$manifest"
    update_caches
    echo "Installed into $prefix; remove it with: bash scripts/install-local.sh --uninstall"
    case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "$prefix/bin is not on your PATH yet: the menu entry works now; to type vantorra-editor," \
        "log out and in again (Debian adds $prefix/bin at login once it exists)." ;;
    esac
    ;;
*)
    echo "usage: install-local.sh [--uninstall]" >&2
    exit 2
    ;;
esac
