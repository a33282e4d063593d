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
  if [ -n "$home_dir" ]; then
    $SUDO rm -rf "$home_dir"
    $SUDO rmdir /var/lib/flintmarlin 2>/dev/null || true
  fi
  if [ -n "$home_user" ]; then $SUDO userdel "$home_user" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
home_dir="" home_user=""
trap cleanup EXIT

# A slim Debian image keeps dpkg from unpacking manual pages and
# documents (path-exclude in /etc/dpkg/dpkg.cfg.d); ours are let in for
# man -w and for the check of what they name.
$SUDO dpkg -i --path-include='/usr/share/man/man1/flintmarlin*' --path-include='/usr/share/doc/flintmarlin/*' "$deb"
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
# The documents the manual pages and the units name are there to read.
for path in $(zcat /usr/share/man/man1/flintmarlin*.1.gz | cat - /lib/systemd/system/flintmarlin-* |
              grep -o '/usr/share/doc/flintmarlin/[^ )]*' | sort -u); do
  [ -e "$path" ] || fail "a manual page or unit names $path, which the package does not hold"
done

# The daily job: a timer for each door directory (its units verify) and a
# cron.d file for a machine without systemd, both running the script that
# runs flintmarlin-admin daily as each door directory's owner.
daily=/usr/libexec/flintmarlin/flintmarlin-daily
for path in /lib/systemd/system/flintmarlin-daily@.service /lib/systemd/system/flintmarlin-daily@.timer \
    /etc/cron.d/flintmarlin "$daily"; do
  [ -e "$path" ] || fail "the package has no $path"
done
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /lib/systemd/system/flintmarlin-daily@.service /lib/systemd/system/flintmarlin-daily@.timer ||
    fail "the daily job's units do not verify"
fi
# init's default door directory, /var/lib/flintmarlin/TYPE, as the BBS's
# user makes it; its group may write it, as docs/install.md allows.
if [ ! -e /var/lib/flintmarlin/synchronet ]; then
  home_dir=/var/lib/flintmarlin/synchronet
  if ! id fmtestbbs >/dev/null 2>&1; then
    $SUDO useradd --system --user-group --no-create-home --shell /usr/sbin/nologin fmtestbbs
    home_user=fmtestbbs
  fi
  $SUDO install -d -o fmtestbbs -g fmtestbbs -m 0770 "$home_dir"
  $SUDO runuser -u fmtestbbs -- flintmarlin-admin init --bbs synchronet --nodes 2 --sysop-level 90 >/dev/null
  [ -f "$home_dir/sbbs-node2.cfg" ] || fail "init without DIR did not set up $home_dir"
  $SUDO "$daily" >/dev/null || fail "$daily failed"
  [ "$(stat -c %U "$home_dir/MARLNTOP.ANS")" = fmtestbbs ] || fail "the daily job's bulletin is not the door's user's"
  if command -v logrotate >/dev/null; then
    $SUDO runuser -u fmtestbbs -- sh -c "echo a line > '$home_dir/flintmarlin.log'"
    ! $SUDO logrotate --debug /etc/logrotate.d/flintmarlin 2>&1 | grep -q 'insecure permissions' ||
      fail "logrotate skips the log of a door directory its group may write"
  fi
else
  echo "test-package: /var/lib/flintmarlin/synchronet is there already; init's default is not tried"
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
[ -z "$home_dir" ] || [ -f "$home_dir/data/Stats.Dat" ] || fail "the purge removed $home_dir"
for bbs in "${!sums[@]}"; do
  now=$(cd "$work/$bbs" && find . -type f -print0 | sort -z | xargs -0 md5sum)
  [ "$now" = "${sums[$bbs]}" ] || fail "removing the package changed $bbs's door directory"
done
echo "test-package: the $arch package installs, sets up, plays and goes again, leaving the data"
