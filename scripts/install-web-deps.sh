#!/usr/bin/env bash
# Installs what the web front needs, when missing: Node.js with npm, its
# WebSocket server package ws (Debian's node-ws), a monospace font with the
# box-drawing and block glyphs, and xterm.js (npm, into web/node_modules). With --browser also what the browser test
# needs: Chromium and puppeteer-core (into tests/browser/node_modules).
set -euo pipefail
cd "$(dirname "$0")/.."
browser=false
[ "${1:-}" = "--browser" ] && browser=true

packages=(node-ws fonts-dejavu-core)
$browser && packages+=(chromium)
# Node.js may come from elsewhere than Debian (with its own npm); Debian's
# npm would not install beside it.
command -v npm >/dev/null || packages+=(nodejs npm)
scripts/apt-install-missing.sh "${packages[@]}"

# npm ci installs exactly the versions of the lock file, again only when
# the lock file changed since.
npm_install() {
  [ "$1/node_modules/.package-lock.json" -nt "$1/package-lock.json" ] && return 0
  npm ci --prefix "$1" --no-audit --no-fund --loglevel=error
}
npm_install web
$browser && npm_install tests/browser
exit 0
