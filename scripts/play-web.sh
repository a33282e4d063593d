#!/usr/bin/env bash
# Serves FlintMARLIN in a browser on 127.0.0.1:PORT: installs Node.js, ws
# and xterm.js, builds the door and the session program, and runs the web
# server web/flintmarlin-web.js with the page in web/. Visitors play in
# DIR, the web front's door directory (its data/, its bulletin, its
# accounts), made on first use. Options after -- go to the server as
# they are (see web/flintmarlin-web.js --help).
#
#   scripts/play-web.sh [--port N] [--dir DIR] [--nodes N] [-- SERVER OPTIONS]
set -euo pipefail

usage() { echo "usage: scripts/play-web.sh [--port N] [--dir DIR] [--nodes N] [-- SERVER OPTIONS]"; }
port=8080
dir=web-data
nodes=8
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?}; shift 2 ;;
    --port=*) port=${1#*=}; shift ;;
    --dir) dir=${2:?}; shift 2 ;;
    --dir=*) dir=${1#*=}; shift ;;
    --nodes) nodes=${2:?}; shift 2 ;;
    --nodes=*) nodes=${1#*=}; shift ;;
    -h|--help) usage; exit 0 ;;
    --) shift; break ;;
    *) usage >&2; exit 2 ;;
  esac
done
[[ "$port" =~ ^[0-9]+$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || { echo "--port: 1 to 65535" >&2; exit 2; }
[[ "$nodes" =~ ^[0-9]+$ ]] && [ "$nodes" -ge 1 ] && [ "$nodes" -le 99 ] || { echo "--nodes: 1 to 99" >&2; exit 2; }

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
scripts/install-web-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target flintmarlin flintmarlin-web-session

echo "FlintMARLIN: http://127.0.0.1:$port/ (door directory $dir, $nodes nodes)"
exec node "$root/web/flintmarlin-web.js" --port="$port" --address=127.0.0.1 --dir="$dir" --nodes="$nodes" \
  --session="$root/build/flintmarlin-web-session" --door="$root/build/flintmarlin" "$@"
