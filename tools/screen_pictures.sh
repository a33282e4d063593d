#!/bin/sh
# Renders the screens shown in the README: ansi_export writes each screen
# as a caller receives it, ansilove draws that as a PNG.
#   tools/screen_pictures.sh <build directory> [output directory]
set -eu
build=${1:?usage: $0 <build directory> [output directory]}
out=${2:-$(dirname "$0")/../docs/screens}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for screen in title play-board-rolled main-menu; do
  "$build/ansi_export" "$screen" "$tmp/$screen.ans"
  ansilove -q -c 80 -o "$out/$screen.png" "$tmp/$screen.ans"
done
