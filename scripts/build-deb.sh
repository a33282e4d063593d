#!/usr/bin/env bash
# Builds the Debian package from this tree into build-deb/ and checks it
# with lintian: scripts/build-deb.sh [--no-lintian]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
lintian=true
[ "${1:-}" = "--no-lintian" ] && lintian=false

scripts/apt-install-missing.sh debhelper dpkg-dev fakeroot lintian cmake ninja-build g++ pkg-config libncurses-dev
# The web page's xterm.js comes from npm (web/node_modules).
scripts/install-web-deps.sh

version=$(dpkg-parsechangelog -S Version)
out=$root/build-deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/flintmarlin-$version
mkdir -p "$src" "$out"
# The tree as git sees it (tracked files and new ones not ignored), and
# xterm.js; no build directory, no local game's data.
{ git ls-files -co --exclude-standard; find web/node_modules/@xterm/xterm/lib/xterm.js \
    web/node_modules/@xterm/xterm/css/xterm.css web/node_modules/@xterm/xterm/LICENSE; } |
  while read -r f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$src"

(cd "$src" && dpkg-buildpackage -b -us -uc --no-sign)
rm -f "$out"/flintmarlin_*.deb "$out"/flintmarlin-dbgsym_*.deb
cp "$work"/*.deb "$out"/
deb=$(ls "$out"/flintmarlin_"$version"_*.deb)
echo "$deb"
if $lintian; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb"
fi
