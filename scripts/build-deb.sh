#!/usr/bin/env bash
# Builds the Debian package from this tree into build-deb/ and checks it
# with lintian: scripts/build-deb.sh [--no-lintian]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
lintian=true
[ "${1:-}" = "--no-lintian" ] && lintian=false

scripts/apt-install-missing.sh debhelper dpkg-dev lintian
scripts/install-deps.sh --game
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
tree_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -name node_modules -prune -o \
      -path ./examples/local/data -prune -o -type f -print | sed 's|^\./||'
  fi
  # xterm.js as npm publishes it, its TypeScript sources beside the
  # bundle, so that the source package builds without the network.
  find web/node_modules/@xterm/xterm -type f
}
tree_files |
  while read -r f; do if [ -e "$f" ]; then printf '%s\0' "$f"; fi; done |
  tar --null -T - -cf - | tar -xf - -C "$src"
# The source package, from the same tree before it is built in.
(cd "$work" && dpkg-source -b "flintmarlin-$version" >/dev/null)

(cd "$src" && dpkg-buildpackage -b -us -uc --no-sign)
rm -f "$out"/flintmarlin_*.deb "$out"/flintmarlin-dbgsym_*.deb
cp "$work"/*.deb "$out"/
deb=$(ls "$out"/flintmarlin_"$version"_*.deb)
echo "$deb"
if $lintian; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb"
fi
rm -f "$out"/flintmarlin_*.dsc "$out"/flintmarlin_*.tar.*
cp "$work"/flintmarlin_"$version".dsc "$work"/flintmarlin_"$version".tar.* "$out"/
echo "$out/flintmarlin_$version.dsc"
if $lintian; then
  lintian --fail-on error "$out/flintmarlin_$version.dsc"
fi
