#!/usr/bin/env bash
# The Windows programs under Wine: builds them (scripts/build-windows.sh),
# then plays a turn end to end as a Windows BBS would start the door (the
# test's launcher accepts a loopback telnet caller, makes its socket
# inheritable, writes DOOR32.SYS with the socket's handle and starts
# flintmarlin.exe), and checks that the Windows tool and the Linux tool
# read and write the same data folders byte for byte. One Wine prefix per
# run, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
scripts/apt-install-missing.sh wine wine64 python3 unzip cmake ninja-build g++
scripts/apt-install-missing.sh googletest
scripts/build-windows.sh build-windows >/dev/null
win_build=$root/build-windows
cmake -S . -B "$win_build" -DFM_TESTS=ON >/dev/null
cmake --build "$win_build" -j"${FM_JOBS:-6}" --target windows_unit_tests >"$win_build/unit-tests-build.log" 2>&1 ||
  { grep -E 'error|FAILED' "$win_build/unit-tests-build.log" | head -40; exit 1; }
# The Linux tool, from the Linux build that scripts/test.sh makes.
if [ ! -x build/flintmarlin-admin ]; then
  scripts/install-deps.sh --game
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target flintmarlin-admin >/dev/null
fi
linux_admin=$root/build/flintmarlin-admin
echo "test-windows: built in $(( $(date +%s) - start )) s"

work=$(mktemp -d /tmp/fm-windows-test.XXXXXX)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A Linux path as Wine's Windows programs name it (Z: is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
win_admin() { wine "$win_build/flintmarlin-admin.exe" "$@"; }

failures=0
passed=0
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    failures=$((failures + 1))
  fi
}

wine_start=$(date +%s)
# One Wine server for the whole run: one that ends between two programs,
# when a third is starting, fails that one ("recvmsg: Connection reset").
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1 || true
echo "test-windows: Wine prefix made in $(( $(date +%s) - wine_start )) s"

# 0. The unit tests, each suite one program. Left out, for want of what
# Windows or mingw's C++ library does not give: symbolic links (RemoveTree),
# a directory's times through std::filesystem (SubdirectoriesOldestFirst,
# the rollover's copy), permission bits (the league key's), names that
# differ only in letter case (the DOS name tests: Windows finds every name
# as written).
not_on_windows=(
  CalendarTest.TheRolloverKeepsACopyOfTheMonthItErases
  DosNames.AbsolutePathsResolveBelowTheRoot DosNames.ResolveWhateverTheLetterCase
  DosNames.NamesInAFolderResolveBelowIt DosNames.ACacheGivesTheNameLastFoundWhileItIsThere
  'RemoveTree.*' SubdirectoriesOldestFirst.OnlyFoldersOfThePrefixOldestFirstThenByName
  LeagueTest.ASecretKeyOthersMayReadIsRefused)
filter="-$(IFS=:; echo "${not_on_windows[*]}")"
unit_tests() {
  local suite=$1
  (cd "$work" && wine "$win_build/tests/windows/wintest_$suite.exe" --gtest_brief=1 --gtest_filter="$filter") \
    >"$work/unit-$suite.log" 2>&1 || { cat "$work/unit-$suite.log"; return 1; }
  grep -E '^\[  PASSED  \]' "$work/unit-$suite.log" | sed "s/^/  $suite: /"
}
for suite in windows base text game door datafiles league admin; do
  check "the $suite unit tests under Wine" unit_tests "$suite"
done

# 1. init: both tools make the same data files.
mkdir -p "$work/linux-init" "$work/windows-init"
"$linux_admin" init "$work/linux-init" --bbs mystic --nodes 2 --sysop-level 200 >/dev/null
win_admin init "$(windows_path "$work/windows-init")" --bbs mystic --nodes 2 --sysop-level 200 >/dev/null 2>&1
same_init() {
  for f in "$work"/linux-init/data/*; do
    cmp "$f" "$work/windows-init/data/$(basename "$f")" || return 1
  done
  [ "$(ls "$work/linux-init/data")" = "$(ls "$work/windows-init/data")" ]
}
check "the Windows tool's init makes the Linux tool's data files" same_init

# 2. The read-me's steps in the Wine prefix's C: drive, as a new sysop
# takes them: the zip unpacked into C:\flintmarlin, init for Mystic with
# the drop-file folders of Mystic's nodes, and a caller on node 1 started
# by the read-me's Mystic command line (%3 the node), its telnet socket
# handed over in DOOR32.SYS by the test's launcher.
drive_c=$WINEPREFIX/drive_c
door=$drive_c/flintmarlin
mkdir -p "$drive_c/mystic/temp1"
zip_file=$(ls "$win_build"/flintmarlin-*-windows-x64.zip)
(cd "$work" && unzip -q "$zip_file" && mv flintmarlin-*-windows-x64 "$door")
wine 'C:\flintmarlin\flintmarlin-admin.exe' init 'C:\flintmarlin' --bbs mystic --nodes 4 --sysop-level 255 \
  --drop-dir 'C:\mystic\temp{node}\' >"$work/init.log" 2>&1
mystic_data=$(sed -n 's/^\s*Data\s\+//p' docs/windows.md | grep mystic-node | tr -d '\r')
door_command=${mystic_data//%3/1}
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
play_turn() {
  timeout 120 wine "$win_build/door_launcher.exe" "$port" 'C:\mystic\temp1' 1 "$door_command" \
    >"$work/launcher.log" 2>&1 &
  local launcher=$!
  local played=0
  python3 tests/windows/play_turn.py "$port" "$work/transcript.bin" || played=1
  wait "$launcher" || played=1
  [ $played -eq 0 ] || cat "$work/init.log" "$work/launcher.log"
  return $played
}
check "a caller plays a turn on the Windows door set up as its read-me says" play_turn
one_turn_saved() {
  "$linux_admin" -C "$door" players --json >"$work/players.json"
  python3 - "$work/players.json" <<'PY'
import json, sys
players = json.load(open(sys.argv[1]))
players = players.get("players", players) if isinstance(players, dict) else players
assert len(players) == 1, players
text = json.dumps(players[0])
assert "Test Caller" in text, text
PY
}
check "the Linux tool reads the caller's record the Windows door saved" one_turn_saved
check "the Linux tool finds the Windows door's data sound" "$linux_admin" -C "$door" check

# 3. Each tool reads the other's folder alike, and writes what the other reads.
same_reading() {
  local dir=$1 command
  for command in players top settings; do
    "$linux_admin" -C "$dir" $command --json >"$work/linux.out"
    win_admin -C "$(windows_path "$dir")" $command --json 2>/dev/null | tr -d '\r' >"$work/windows.out"
    cmp "$work/linux.out" "$work/windows.out" || return 1
  done
}
check "both tools read the Windows-played folder alike" same_reading "$door"
cp -r "$door" "$work/door-linux"
win_admin -C "$(windows_path "$door")" set rolls-per-day 77 >/dev/null 2>&1
win_admin -C "$(windows_path "$door")" bulletin >/dev/null 2>&1
"$linux_admin" -C "$work/door-linux" set rolls-per-day 77 >/dev/null
"$linux_admin" -C "$work/door-linux" bulletin >/dev/null
same_writing() {
  for f in data/Stats.Dat data/FltMRLIN.Dat data/HighScor.Dat data/HallFame.Dat MARLNTOP.ANS; do
    cmp "$door/$f" "$work/door-linux/$f" || return 1
  done
}
check "the Windows tool's changes are the Linux tool's byte for byte" same_writing
check "both tools read the changed folders alike" same_reading "$work/door-linux"

echo "test-windows: $(( $(date +%s) - start )) s in all"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
