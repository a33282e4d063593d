#!/usr/bin/env bash
# The Debian package as a sysop meets it: builds it (lintian without errors),
# installs it with dpkg, sets up a door directory for two BBSes with the
# installed tool, plays one scripted call of the installed door in each
# (one through the start script init writes for Talisman), finds the manual page, then
# removes the package and checks that every door directory kept its data.
# Needs root (or sudo); CI runs it once on a fresh Debian machine.
# With --arch arm64, the same with the package for Linux arm64, its
# programs run by qemu-user.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

fail() { echo "test-package: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
if [ "${1:-}" = "--arch" ]; then
  arch=${2:?--arch needs an architecture}
  # The arm64 libraries the package depends on, and qemu-user for its programs.
  scripts/install-deps.sh --arm64
fi
scripts/build-deb.sh --arch "$arch"
scripts/apt-install-missing.sh man-db logrotate
deb=$(ls build-deb/flintmarlin_*_"$arch".deb)

work=$(mktemp -d)
cleanup() {
  if dpkg-query -W -f='${Status}' flintmarlin 2>/dev/null | grep -q "install ok installed"; then
    $SUDO dpkg --purge flintmarlin >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A slim Debian image keeps dpkg from unpacking manual pages
# (path-exclude in /etc/dpkg/dpkg.cfg.d); ours are let in for man -w.
$SUDO dpkg -i --path-include='/usr/share/man/man1/flintmarlin*' "$deb"
[ -x /usr/bin/flintmarlin ] && [ -x /usr/bin/flintmarlin-admin ] || fail "the programs are not in /usr/bin"
/usr/bin/flintmarlin --version | grep -q '^flintmarlin [0-9]' || fail "flintmarlin --version"
/usr/bin/flintmarlin-admin --version | grep -q '^flintmarlin-admin [0-9]' || fail "flintmarlin-admin --version"
/usr/libexec/flintmarlin/flintmarlin-web-session --help >/dev/null || fail "flintmarlin-web-session --help"
man -w flintmarlin >/dev/null || fail "man -w flintmarlin"
man -w flintmarlin-admin >/dev/null || fail "man -w flintmarlin-admin"
# The web front's unit, when the package has one, names installed programs.
unit=/lib/systemd/system/flintmarlin-web.service
if [ -f "$unit" ]; then
  for path in $(grep -o '/usr/[a-z]*/flintmarlin[^ ]*' "$unit" | sort -u); do
    [ -e "$path" ] || fail "$unit names $path, which the package does not hold"
  done
  ! systemctl is-enabled flintmarlin-web >/dev/null 2>&1 || fail "the web front's service is enabled by the package"
fi
if command -v logrotate >/dev/null; then
  logrotate --debug /etc/logrotate.d/flintmarlin >/dev/null 2>&1 || fail "logrotate does not read /etc/logrotate.d/flintmarlin"
fi

# One DOOR32.SYS as a BBS writes it for a caller on standard I/O.
write_door32() {
  mkdir -p "$1"
  printf '0\r\n-1\r\n38400\r\nTest BBS\r\n7\r\n%s\r\n%s\r\n30\r\n60\r\n1\r\n1\r\n' "$2" "$2" > "$1/DOOR32.SYS"
}

# The title, the main menu's Quit, the closing menu's Quit, each after the
# door has drawn its screen.
caller_keys() { sleep 2; printf 'x'; sleep 1.5; printf 'Q'; sleep 1.5; printf 'Q'; sleep 3; }

play() {  # play NAME OUTPUT COMMAND...
  local name=$1 output=$2
  shift 2
  caller_keys | timeout 30 "$@" --charset=cp437 > "$output" 2> "$output.err" ||
    fail "the door's call for $name ended with $? ($(cat "$output.err"))"
  grep -q "Quit to BBS" "$output" || fail "$name's call did not reach the closing menu"
}

declare -A sums
for bbs in synchronet talisman; do
  dir=$work/$bbs
  flintmarlin-admin init "$dir" --bbs "$bbs" --nodes 2 --sysop-level 90 --drop-dir "$work/drop-$bbs/node{node}" \
    > "$work/$bbs-init.txt"
  # The menu entry names the installed door, or the start script that runs it.
  cat "$dir/menu-entry.txt" "$dir"/flintmarlin-* | grep -Eq "/usr/bin/flintmarlin'? " ||
    fail "$bbs's menu entry does not lead to the installed door"
  write_door32 "$work/drop-$bbs/node1" "Caller Of $bbs"
  if [ "$bbs" = talisman ]; then
    # As Talisman starts it: in its own directory, the node number and the
    # socket handle after the script.
    (cd "$work" && play "$bbs" "$work/$bbs-call.txt" "$dir/flintmarlin-talisman" 1 5)
  else
    # As Synchronet starts it: in the start-up directory.
    (cd "$dir" && play "$bbs" "$work/$bbs-call.txt" /usr/bin/flintmarlin "$dir/sbbs-node1.cfg")
  fi
  flintmarlin-admin -C "$dir" players | grep -q "Caller Of $bbs" || fail "$bbs's caller is not in the player file"
  [ -f "$dir/MARLNTOP.ANS" ] || fail "$bbs's call wrote no bulletin"
  flintmarlin-admin -C "$dir" check >/dev/null || fail "flintmarlin-admin check on $bbs's data"
  sums[$bbs]=$(cd "$dir" && find . -type f -print0 | sort -z | xargs -0 md5sum)
done

$SUDO dpkg --purge flintmarlin
[ ! -e /usr/bin/flintmarlin ] || fail "/usr/bin/flintmarlin is still there after the purge"
for bbs in "${!sums[@]}"; do
  now=$(cd "$work/$bbs" && find . -type f -print0 | sort -z | xargs -0 md5sum)
  [ "$now" = "${sums[$bbs]}" ] || fail "removing the package changed $bbs's door directory"
done
echo "test-package: the $arch package installs, sets up, plays and goes again, leaving the data"
