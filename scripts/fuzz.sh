#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, clang, build-fuzz/) and runs each for
# a bounded time, FM_FUZZ_SECONDS (10 unless set), on seeds made of what the
# tests and the real programs use: the drop files of tests/fixtures, the data
# files and a league file that the tool writes, the screens' ANSI bytes.
# Fails when a target finds a crash; its input is left in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-fuzz
seconds=${FM_FUZZ_SECONDS:-10}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFM_FUZZ=ON -DFM_TESTS=OFF >/dev/null
cmake --build "$build"
root=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# seed TARGET NAME [PREFIX-BYTE] < bytes: one seed of a target's corpus,
# after the byte with which the target picks a format, when it takes one.
seed() {
  mkdir -p "$work/$1"
  { [ $# -lt 3 ] || printf "\\$(printf '%03o' "$3")"; cat; } > "$work/$1/$2"
}

# The drop files, each with the number by which dropfile_fuzz picks its parser.
for f in tests/fixtures/dropfiles/*; do
  name=$(basename "$f")
  case $name in
    door32*) format=6 ;; door*) format=0 ;; dorinfo*) format=1 ;; callinfo*) format=2 ;;
    sfdoors*) format=3 ;; chain*) format=4 ;; tribbs*) format=5 ;; *) format=7 ;;
  esac
  seed dropfile_fuzz "$name" "$format" < "$f"
done

# A door directory with a league member in it, as the tool makes them.
admin=$root/$build/flintmarlin-admin
board=$work/board
mkdir -p "$board/mail/out" "$board/mail/in"
(cd "$board" &&
  "$admin" init . --bbs synchronet --nodes 1 >/dev/null &&
  "$admin" league init --role member --league SEEDS --tag SEED --address 1:2/3 --hub 1:2/1 \
    --outbound mail/out --inbound mail/in >/dev/null &&
  "$admin" league keygen >/dev/null && "$admin" league run >/dev/null)
# data_check_fuzz picks the file by its first byte: players, high scores,
# hall of fame, settings.
number=0
for file in FltMRLIN HighScor HallFame Stats; do
  if [ -f "$board/data/$file.Dat" ]; then
    seed records_fuzz "$file" < "$board/data/$file.Dat"
    seed data_check_fuzz "$file" "$number" < "$board/data/$file.Dat"
  fi
  number=$((number + 1))
done
for f in "$board"/mail/out/*; do seed league_file_fuzz "$(basename "$f")" < "$f"; done
# A hub's standings, as its run publishes them.
hub=$work/hub
mkdir -p "$hub/mail/out" "$hub/mail/in"
(cd "$hub" &&
  "$admin" init . --bbs synchronet --nodes 1 >/dev/null &&
  "$admin" league init --role hub --league SEEDS --tag HUB --address 1:2/1 \
    --outbound mail/out --inbound mail/in >/dev/null &&
  "$admin" league keygen >/dev/null && "$admin" league run >/dev/null)
seed league_file_fuzz standings < "$hub/league/standings.dat"
for screen in $("$build"/ansi_export list); do
  "$build"/ansi_export "$screen" "$work/screen.ans" >/dev/null
  seed ansi_interpreter_fuzz "$screen" < "$work/screen.ans"
done

for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  mkdir -p "$work/$name"
  echo "fuzz: $name for ${seconds}s on $(find "$work/$name" -type f | wc -l) seeds"
  if ! (cd "$build" && "$root/$target" -max_total_time="$seconds" "$work/$name" > "$work/$name.log" 2>&1); then
    tail -n 40 "$work/$name.log"
    echo "fuzz: $name found a fault (its input is in $build/)" >&2
    exit 1
  fi
  grep -E "^#[0-9]+.*(INITED|DONE)" "$work/$name.log" || true
done
echo "fuzz: every target ran ${seconds}s without a fault"
