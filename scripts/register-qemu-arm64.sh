#!/usr/bin/env bash
# Lets arm64 programs start like the machine's own, through qemu-user, so
# that an arm64 test may start the arm64 door in turn: registers Debian's
# qemu-aarch64 with binfmt_misc (mounting it where it is not), as
# systemd-binfmt does at boot. Fails with a line saying why when it cannot.
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc
[ -e "$binfmt/qemu-aarch64" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
if [ ! -e "$binfmt/register" ]; then
  $SUDO mount -t binfmt_misc binfmt_misc "$binfmt" ||
    { echo "register-qemu-arm64: cannot mount binfmt_misc on $binfmt" >&2; exit 1; }
fi
$SUDO sh -c "cat /usr/lib/binfmt.d/qemu-aarch64.conf > $binfmt/register" ||
  { echo "register-qemu-arm64: cannot register qemu-aarch64 in $binfmt" >&2; exit 1; }
