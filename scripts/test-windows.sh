#!/usr/bin/env bash
# The Windows programs under Wine: builds them (scripts/build-windows.sh),
# runs the unit tests, then plays turns end to end as a Windows BBS would
# start the door (the test's launcher accepts a loopback telnet caller,
# makes its socket inheritable, writes DOOR32.SYS with the socket's handle
# and starts flintmarlin.exe): one caller, then three nodes at once (one of
# them on a serial port, a pseudo-terminal that the prefix names COM5), a
# COM port named on line 3; checks that the Windows tool and the Linux
# tool read and write the same data folders byte for byte, and plays the
# league's exchange between a Windows and a Linux board both ways, and the
# sysop's keys at the console. One Wine prefix per run, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$(date +%s)
scripts/apt-install-missing.sh wine wine64 python3 unzip cmake ninja-build g++
scripts/apt-install-missing.sh googletest python3-pyte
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
# Its output to a file: the server opens the serial tests' pseudo-terminal,
# whose end is a hang-up to it, and it answers one with a dump of its state.
wineserver -p >"$work/wineserver.log" 2>&1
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
readme_init=$(sed -n 's/^\s*flintmarlin-admin.exe init /init /p' docs/windows.md | tr -d '\r')
# shellcheck disable=SC2086 # the read-me's words, as cmd.exe splits them
wine 'C:\flintmarlin\flintmarlin-admin.exe' $readme_init --sysop-level 255 >"$work/init.log" 2>&1
mystic_data=$(sed -n 's/^\s*Data\s\+//p' docs/windows.md | grep mystic-node | tr -d '\r')
# What init wrote is Windows': Mystic's folder for the node, CR LF.
mystic_config() { [ "$(cat "$door/mystic-node2.cfg")" = "$(printf 'DOOR32\r\nC:\\mystic\\temp2\\\r\nSTDIO\r\nFlintMARLIN node=2 names=real\r\n0\r')" ]; }
check "init writes each Mystic node's folder as Windows names it, with CR LF" mystic_config
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# A telnet caller of node N playing TURNS turns through the launcher, which
# writes DOOR32.SYS into the drop folder and starts the command (Mystic's
# by default), in the background: `wait` on it.
start_telnet_call() {
  local node=$1 turns=$2 name=$3 drop=${4:-C:\\mystic\\temp$1} command=${5:-${mystic_data//%3/$1}} port
  port=$(free_port)
  local unix_drop=${drop//\\//}
  mkdir -p "$drive_c/${unix_drop#C:/}"
  (timeout 150 wine "$win_build/door_launcher.exe" "$port" "$drop" "$node" "$command" "$name" \
     >"$work/launcher$node.log" 2>&1) &
  launchers+=($!)
  (python3 tests/windows/play_turn.py --port "$port" --turns "$turns" "$work/transcript$node.bin" \
     >"$work/caller$node.log" 2>&1) &
  callers+=($!)
}
# Waits for the calls started; shows the logs of any that failed.
calls_end_well() {
  local pid failed=0 log
  for pid in "${callers[@]}" "${launchers[@]}"; do wait "$pid" || failed=1; done
  callers=() launchers=()
  if [ $failed -ne 0 ]; then
    for log in "$work"/init.log "$work"/launcher*.log "$work"/caller*.log; do
      [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
    done
  fi
  return $failed
}
callers=() launchers=()
play_turn() {
  start_telnet_call 1 1 "Test Caller"
  calls_end_well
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

# 3. Nodes at once on the one data folder, as a BBS runs them: two telnet
# callers, each through its own launcher and socket, one more started as
# Talisman does, through the batch file init writes for it, and a caller
# on a serial port whose handle the launcher hands over (comm type 1; the
# port is a pseudo-terminal that the prefix's COM5 names). Every turn of
# each is in its record, and the jackpot holds every lost bet: a lost
# update of either record would show.
wine 'C:\flintmarlin\flintmarlin-admin.exe' init 'C:\flintmarlin' --bbs talisman --nodes 5 >"$work/init-talisman.log" 2>&1
players_json() { "$linux_admin" -C "$door" players --json; }
four_nodes_at_once() {
  start_telnet_call 2 4 "Node Two"
  start_telnet_call 3 4 "Node Three"
  # Talisman passes the node and the socket's handle, which the door reads from DOOR32.SYS.
  start_telnet_call 5 4 "Node Five" 'C:\talisman\temp\5' 'cmd /c C:\flintmarlin\flintmarlin-talisman.bat 5 1234' 
  mkdir -p "$drive_c/mystic/temp4"
  (python3 tests/windows/play_turn.py --serial "$WINEPREFIX/dosdevices/com5" --turns 4 "$work/transcript4.bin" -- \
     wine "$win_build/door_launcher.exe" COM5 'C:\mystic\temp4' 4 "${mystic_data//%3/4}" "Node Four" \
     >"$work/caller4.log" 2>&1) &
  callers+=($!)
  calls_end_well || return 1
  "$linux_admin" -C "$door" settings --json >"$work/settings.json"
  players_json >"$work/players.json"
  python3 - "$work/players.json" "$work/settings.json" "$jackpot_before" <<'PY'
import json, sys
players = {p["name"]: p for p in json.load(open(sys.argv[1]))}
jackpot = json.load(open(sys.argv[2]))["jackpot"]
lost = 0
for name in ("Node Two", "Node Three", "Node Four", "Node Five"):
    p = players[name]
    assert p["rolls_today"] == 4, p
    # 10 on die A each turn: +50 won, -10 lost.
    won, rest = divmod(p["total_score"] - 1000 + 10 * 4, 60)
    assert rest == 0 and 0 <= won <= 4, p
    lost += 10 * (4 - won)
assert jackpot == int(sys.argv[3]) + lost, (jackpot, sys.argv[3], lost)
assert len(players) == 5, players
PY
}
jackpot_before=$("$linux_admin" -C "$door" settings --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["jackpot"])')
check "four nodes at once (telnet, a Talisman batch file, serial) lose no turn and no lost bet" four_nodes_at_once
talisman_refusals() {
  local code=0
  wine cmd /c 'C:\flintmarlin\flintmarlin-talisman.bat' 9 >"$work/talisman9.log" 2>&1 || code=$?
  [ $code -eq 1 ] && grep -q 'node 9 has no configuration; flintmarlin-admin init with --nodes 9 or more makes it' \
    "$work/talisman9.log" || { cat "$work/talisman9.log"; return 1; }
  code=0
  wine cmd /c 'C:\flintmarlin\flintmarlin-talisman.bat' 5x >/dev/null 2>&1 || code=$?
  [ $code -eq 2 ]
}
check "Talisman's batch file refuses a node init did not set up, and a word that is no node" talisman_refusals
no_lock_left() { [ ! -e "$door/data/busy.\$\$\$" ] && [ -z "$(ls -A "$door/data/journal" 2>/dev/null)" ]; }
check "the nodes leave no node lock and no journal behind" no_lock_left
check "the Linux tool finds the nodes' data sound" "$linux_admin" -C "$door" check

# 4. A serial port named on line 3 (COM5, as a sysop writes it in Notepad)
# when the drop file hands no line over (DOOR.SYS from a board with a
# modem), and a port that cannot open: one line saying which and why.
serial_node() {
  local cfg=$1 port=$2
  sed "1s/.*/GAP\r/; 2s/.*/C:\\\\mystic\\\\temp5\\\\\r/; 3s/.*/$port\r/" "$door/mystic-node1.cfg" >"$door/$cfg"
}
mkdir -p "$drive_c/mystic/temp5"
cp tests/fixtures/dropfiles/door.sys "$drive_c/mystic/temp5/DOOR.SYS"
line_three_port() {
  serial_node serial-node5.cfg COM5
  python3 tests/windows/play_turn.py --serial "$WINEPREFIX/dosdevices/com5" --turns 1 "$work/transcript5.bin" -- \
    wine 'C:\flintmarlin\flintmarlin.exe' 'C:\flintmarlin\serial-node5.cfg' '--dir=C:\flintmarlin' || return 1
  players_json | grep -q '"name":"JOHN SMITH","total_score":[0-9]*,"today_score":-\?[0-9]*,"rolls_today":1,'
}
check "a caller plays on the COM port that line 3 names" line_three_port
port_refused() {
  serial_node serial-node9.cfg COM9
  local code=0
  timeout 30 wine 'C:\flintmarlin\flintmarlin.exe' 'C:\flintmarlin\serial-node9.cfg' '--dir=C:\flintmarlin' \
    >"$work/com9.log" 2>&1 || code=$?
  grep -q "ERROR: Unable to open the caller's line: cannot open the serial port COM9 (line 3 of the configuration)" \
    "$work/com9.log" && [ $code -eq 0 ] || { cat "$work/com9.log"; echo "exit code $code"; return 1; }
}
check "a COM port that cannot open is named, with why" port_refused

# 5. Each tool reads the other's folder alike, and writes what the other reads.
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

# 6. The league on Windows, without binkd: only its folders matter, so the
# test moves the files between them. This door (a Windows member, folders
# with backslashes) sends its snapshot to a Linux hub, and takes the hub's
# standings; a Linux member does the same with a Windows hub. The names of
# the players of each side in the other's standings show that each tool
# takes the other's signed files.
win_door_admin() { wine 'C:\flintmarlin\flintmarlin-admin.exe' "$@" 2>&1; }
linux_hub=$work/linux-hub
league_status_names() { python3 -c 'import json, sys; print(" ".join(sorted(p["name"] + "@" + p["tag"] for p in json.load(sys.stdin)["standings"])))'; }
# The players of a folder, each with its board's tag.
players_tagged() {
  "$linux_admin" -C "$1" players --json | python3 -c 'import json, sys; print(" ".join(sorted(p["name"] + "@'"$2"'" for p in json.load(sys.stdin))))'
}
windows_member_linux_hub() {
  "$linux_admin" init "$linux_hub" --bbs mystic --nodes 1 --sysop-level 255 --drop-dir "$linux_hub/drop" >/dev/null &&
    "$linux_admin" -C "$linux_hub" league init --role hub --league MARLIN1 --tag HUB --address 1:100/1 \
      --outbound "$linux_hub/mail/out" --inbound "$linux_hub/mail/in" >/dev/null &&
    "$linux_admin" -C "$linux_hub" league keygen >/dev/null &&
    win_door_admin -C 'C:\flintmarlin' league init --role member --league MARLIN1 --tag ONE --address 1:100/2 \
      --hub 1:100/1 --outbound 'C:\flintmarlin\mail\out' --inbound 'C:\flintmarlin\mail\in' >"$work/league.log" &&
    win_door_admin -C 'C:\flintmarlin' league keygen >>"$work/league.log" &&
    win_door_admin -C 'C:\flintmarlin' league trust-hub "$(windows_path "$linux_hub/league/board.pub")" >>"$work/league.log" &&
    "$linux_admin" -C "$linux_hub" league add-member 1:100/2 ONE "$door/league/board.pub" >/dev/null &&
    win_door_admin -C 'C:\flintmarlin' league run >>"$work/league.log" || { cat "$work/league.log"; return 1; }
  ls "$door"/mail/out/*.LGS >/dev/null && mv "$door"/mail/out/*.LGS "$linux_hub/mail/in/" &&
    "$linux_admin" -C "$linux_hub" league run >/dev/null || return 1
  local expected
  expected=$(players_tagged "$door" ONE)
  [ "$("$linux_admin" -C "$linux_hub" league status --json | league_status_names)" = "$expected" ] || return 1
  mv "$linux_hub"/mail/out/ONE/*.LGT "$door/mail/in/" && win_door_admin -C 'C:\flintmarlin' league run >/dev/null &&
    [ "$(win_admin -C "$(windows_path "$door")" league status --json 2>/dev/null | league_status_names)" = "$expected" ]
}
check "a Windows member's snapshot is taken by a Linux hub, and the hub's standings by the member" windows_member_linux_hub
windows_hub_linux_member() {
  local member=$work/door-linux hub='C:\hub'
  mkdir -p "$drive_c/hub"
  win_door_admin init "$hub" --bbs mystic --nodes 1 --sysop-level 255 >"$work/league-hub.log" &&
    win_door_admin -C "$hub" league init --role hub --league MARLIN2 --tag WHUB --address 1:100/1 \
      --outbound 'C:\hub\mail\out' --inbound 'C:\hub\mail\in' >>"$work/league-hub.log" &&
    win_door_admin -C "$hub" league keygen >>"$work/league-hub.log" &&
    "$linux_admin" -C "$member" league init --role member --league MARLIN2 --tag TWO --address 1:100/3 --hub 1:100/1 \
      --outbound "$member/mail/out" --inbound "$member/mail/in" >/dev/null &&
    "$linux_admin" -C "$member" league keygen >/dev/null &&
    "$linux_admin" -C "$member" league trust-hub "$drive_c/hub/league/board.pub" >/dev/null &&
    win_door_admin -C "$hub" league add-member 1:100/3 TWO "$(windows_path "$member/league/board.pub")" \
      >>"$work/league-hub.log" &&
    "$linux_admin" -C "$member" league run >/dev/null || { cat "$work/league-hub.log"; return 1; }
  mv "$member"/mail/out/*.LGS "$drive_c/hub/mail/in/" && win_door_admin -C "$hub" league run >>"$work/league-hub.log" ||
    { cat "$work/league-hub.log"; return 1; }
  local expected
  expected=$(players_tagged "$member" TWO)
  [ "$(win_door_admin -C "$hub" league status --json | league_status_names)" = "$expected" ] || return 1
  mv "$drive_c"/hub/mail/out/TWO/*.LGT "$member/mail/in/" && "$linux_admin" -C "$member" league run >/dev/null &&
    [ "$("$linux_admin" -C "$member" league status --json | league_status_names)" = "$expected" ]
}
check "a Linux member's snapshot is taken by a Windows hub, and the hub's standings by the member" windows_hub_linux_member

# 7. The sysop's console, as Wine's console shows it on a terminal: the
# read-me's local game (step 5), its status bar and the sysop's keys, the
# shell and chat (tests/windows/sysop_console.py, with Debian's pyte, which
# is Debian's python's).
sysop_console() {
  (cd "$door" && /usr/bin/python3 "$root/tests/windows/sysop_console.py" "$work/console.bin" \
    wine flintmarlin.exe mystic-node1.cfg /L)
}
check "the sysop's console: status bar, F6, F7, HOME, the shell, chat and F9" sysop_console

echo "test-windows: $(( $(date +%s) - start )) s in all"
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
