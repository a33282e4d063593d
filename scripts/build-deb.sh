#!/usr/bin/env bash
# Builds the Debian package from this tree into build-deb/ and checks it
# with lintian: scripts/build-deb.sh [--no-lintian] [--arch arm64]
# With --arch arm64, the package for Linux arm64 (a Raspberry Pi's 64-bit
# OS), cross-built on this x86-64 machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
lintian=true
arch=$(dpkg --print-architecture)
while [ $# -gt 0 ]; do
  case $1 in
    --no-lintian) lintian=false ;;
    --arch) arch=${2:?--arch needs an architecture}; shift ;;
    *) echo "usage: $0 [--no-lintian] [--arch arm64]" >&2; exit 2 ;;
  esac
  shift
done
cross=()
case $arch in
  "$(dpkg --print-architecture)") deps=(--game) ;;
  # The package's own build runs no tests (scripts/test-arm64.sh does).
  arm64) deps=(--game --arm64); cross=(--host-arch arm64 --build-profiles=cross,nocheck)
    export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}" ;;
  *) echo "build-deb: no cross-build for $arch (arm64 only)" >&2; exit 2 ;;
esac

scripts/apt-install-missing.sh debhelper dpkg-dev lintian
scripts/install-deps.sh "${deps[@]}"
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

(cd "$src" && dpkg-buildpackage -b -us -uc --no-sign "${cross[@]}")
rm -f "$out"/flintmarlin_*_"$arch".deb "$out"/flintmarlin-dbgsym_*_"$arch".deb
cp "$work"/*.deb "$out"/
deb=$(ls "$out"/flintmarlin_"$version"_"$arch".deb)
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
