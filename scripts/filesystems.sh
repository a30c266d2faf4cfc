#!/usr/bin/env bash
# The save's scenario table (tst_savecases) and a plain save of vantorra-cli
# on each file system this machine can mount: ext4, XFS and btrfs on loop
# images, tmpfs, and exFAT and NTFS through FUSE (exfat-fuse, ntfs-3g). Needs
# root; a file system that cannot be mounted here is skipped with its reason.
#   bash scripts/filesystems.sh BUILD   BUILD: a build folder with tests/tst_savecases,
#                                       cli/vantorra-cli and demo/make-demo-state
set -uo pipefail
build=$(realpath "${1:?usage: bash scripts/filesystems.sh BUILD}")
if [ "$(id -u)" != 0 ]; then
    echo "file systems: skipped: mounting file systems needs root"
    exit 0
fi
work=$(mktemp -d /tmp/vantorra-filesystems.XXXXXX)
cleanup() {
    local device
    for point in "$work"/*/; do
        mountpoint -q "$point" && umount "$point"
    done
    for device in "$work"/*.device; do
        [ -f "$device" ] && losetup -d "$(cat "$device")" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# What each file system lacks, in the bits tst_savecases takes
# (cases::Lacking): through FUSE there is no exchange, no unnamed file and
# no rename flag; exFAT has no links either, NTFS has them.
declare -A lacks=([ext4]=0 [xfs]=0 [btrfs]=0 [tmpfs]=0 [exfat]=15 [ntfs]=11)
declare -A makers=([ext4]="mkfs.ext4 -q -F" [xfs]="mkfs.xfs -q -f" [btrfs]="mkfs.btrfs -q -f"
    [exfat]="mkfs.exfat" [ntfs]="mkfs.ntfs -q -F")
declare -A mounters=([ext4]=mount [xfs]=mount [btrfs]=mount
    [exfat]="mount.exfat-fuse" [ntfs]="ntfs-3g")

# Mounts one file system at $work/$1; says why not when it cannot.
mount_one() {
    local kind=$1 point=$work/$1
    mkdir -p "$point"
    if [ "$kind" = tmpfs ]; then
        mount -t tmpfs -o size=128m tmpfs "$point" 2>&1
        return
    fi
    local maker=${makers[$kind]%% *} mounter=${mounters[$kind]%% *} device
    command -v "$maker" >/dev/null || { echo "$maker is not installed"; return 1; }
    command -v "$mounter" >/dev/null || { echo "$mounter is not installed"; return 1; }
    truncate -s 320M "$work/$kind.img"
    ${makers[$kind]} "$work/$kind.img" >/dev/null 2>&1 || { echo "$maker failed"; return 1; }
    # On a loop device of its own: exfat-fuse wants a block device.
    device=$(losetup --find --show "$work/$kind.img" 2>&1) || { echo "no loop device: $device"; return 1; }
    echo "$device" >"$work/$kind.device"
    ${mounters[$kind]} "$device" "$point" 2>&1
}

# A plain save through vantorra-cli, which is linked statically: the real
# system calls on this file system, nothing in between.
plain_save() {
    local folder=$1/plain
    mkdir -p "$folder"
    "$build/demo/make-demo-state" "$folder/slot.zst" &&
        "$build/cli/vantorra-cli" set "$folder/slot.zst" txtGold=111 >/dev/null &&
        "$build/cli/vantorra-cli" show "$folder/slot.zst" | grep -qx $'txtGold\t111' &&
        [ -f "$folder/slot.zst.bak" ] &&
        [ "$(ls -A "$folder")" = "$(printf 'slot.zst\nslot.zst.bak')" ]
}

failed=0
printf '%-6s  %s\n' "system" "result"
for kind in ext4 xfs btrfs tmpfs exfat ntfs; do
    if ! why=$(mount_one "$kind"); then
        printf '%-6s  skipped: %s\n' "$kind" "$(echo "$why" | tail -1)"
        continue
    fi
    point=$work/$kind
    result=passed
    plain_save "$point" || result="failed: the plain save"
    if ! TMPDIR=$point VANTORRA_FS_LACKS=${lacks[$kind]} QT_QPA_PLATFORM=offscreen \
        "$build/tests/tst_savecases" scenario >"$work/$kind.log" 2>&1; then
        result="failed: the scenario table"
        grep -E '^(FAIL|   Loc)' "$work/$kind.log" | head -20
    fi
    summary=$(grep -o 'Totals: .*, [0-9]* blacklisted' "$work/$kind.log")
    printf '%-6s  %s (%s)\n' "$kind" "$result" "${summary:-no totals}"
    [ "$result" = passed ] || failed=1
    umount "$point"
    if [ -f "$work/$kind.device" ]; then
        losetup -d "$(cat "$work/$kind.device")" && rm "$work/$kind.device"
    fi
done
exit "$failed"
