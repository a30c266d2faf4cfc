#!/usr/bin/env bash
# The crash states of a save: on a loop-mounted ext4 image, a save held at
# each system call of each path that changes the disk, then a power cut
# (EXT4_IOC_SHUTDOWN without flushing the journal), the same with the
# dirty data pages written back first (sync_file_range), or a kill; prints a
# table of paths, cut points and each check's count (scripts/crashstates.py
# says what is checked). Needs root, loop devices and strace; skipped with
# its reason otherwise.
#   bash scripts/crashstates.sh BUILD   BUILD: a build folder with cli/vantorra-cli
#                                       and demo/make-demo-state
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:?usage: bash scripts/crashstates.sh BUILD}")
if [ "$(id -u)" != 0 ]; then
    echo "crash states: skipped: loop mounts and the shutdown ioctl need root"
    exit 0
fi
if ! losetup --find >/dev/null 2>&1; then
    echo "crash states: skipped: no loop device"
    exit 0
fi
command -v strace >/dev/null || { echo "crash states: skipped: strace is not installed"; exit 0; }
demo=$(mktemp /tmp/vantorra-crash-demo.XXXXXX)
trap 'rm -f "$demo"' EXIT
"$build/demo/make-demo-state" "$demo" >/dev/null
python3 scripts/crashstates.py "$build/cli/vantorra-cli" "$demo"
